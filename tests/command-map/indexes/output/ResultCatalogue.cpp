#include "output/ResultCatalogue.h"

namespace {

// A message named by a decimal number, one by a constant of a header, one
// by a hexadecimal number, one with the term of the pass-through drive
// (which differs between the editions), one no file names and one whose
// number is a size elsewhere.
const CatalogueRow kCatalogue[] = {
    {0x901, "OK"},
    {0x1000, "Failed to get [STR_CTRL_OBJ] information."},
    {0x2030, "Add thing failed."},
    {0x4000, "No [STR_PD_OBJ] found."},
    {0x504E, "Maintain [STR_PD_OBJ] Fail History - "
             "[STR_JBOD_OBJ]"},
    {0x5149, "Stop [STR_PD_OBJ] Thing"},
    {0x514D, "Suspend [STR_PD_OBJ] Thing Operation"},
    {0x5200, "No thing operation"},
    {0x5201, "Thing rebuild"},
    {0x5202, "Replace [STR_PD_OBJ] thing"},
};

const TokenRow kTokens[] = {
    {"[STR_CTRL_OBJ]", ResultCatalogue::TERM_CTRL},
    {"[STR_PD_OBJ]", ResultCatalogue::TERM_PD},
    {"[STR_JBOD_OBJ]", ResultCatalogue::TERM_JBOD},
};

const char* const kTermsCode2[ResultCatalogue::TERM_COUNT] = {"Controller", "PD", "NonRAID"};
const char* const kTermsCode3[ResultCatalogue::TERM_COUNT] = {"Adapter", "Drive", "JBOD"};

}  // namespace

ResultCatalogue::ResultCatalogue()
{
    for (int i = 0; i < TERM_COUNT; ++i) m_terms[i] = kTermsCode2[i];
    m_terms[TERM_JBOD] = "JBOD";
}
