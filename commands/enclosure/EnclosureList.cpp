/*
 * Holds one command's enclosure records and turns its enclosure options into ids. load has to run
 * before selectEnclosures, because "eall" copies its ids from the loaded list. Ids given as
 * numbers are not checked against that list, so a caller looks each one up with find and handles
 * null.
 */
#include "commands/enclosure/EnclosureList.h"

#include <cctype>
#include <string>

#include "cmdline/TokenIds.h"

const char* const kPhyErrorLegend =
    "EID=Enclosure Persistent ID | PNO=Phy Number | InDwdCnt=Invalid Dword count\n"
    "RnDiErCnt=Running Disparity Error Count | LsDwSyCnt=Loss of Dword system count\n"
    "PRstPrbCnt=Phy reset problem count\n";

EnclosureList::~EnclosureList()
{
    // The container holds bare pointers, so the records are deleted one by one. Pointers obtained
    // from at or find end with this object.
    for (unsigned short i = 0; i < records_.getCount(); ++i)
        delete records_.get(i);
}

int EnclosureList::load(DriveDataManager* drives) { return drives->getAllEnclosureList(&records_); }

EnclosureRecord* EnclosureList::find(uint16_t enclId)
{
    for (unsigned short i = 0; i < records_.getCount(); ++i)
        if (records_.get(i)->enclPersistentId == enclId)
            return records_.get(i);
    return nullptr;
}

EnclosureSelection selectEnclosures(const KeyValueFinder& options, EnclosureList& list)
{
    EnclosureSelection selection;
    // Only the first enclosure option is compared with EALL; a later one is read as a number.
    if (KeyValue* first = options.find(TOKEN_OBJ_ENCLOSURE)) {
        std::string word = first->getValue();
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        selection.all = word == "EALL";
    }
    if (selection.all) {
        for (unsigned short i = 0; i < list.count(); ++i)
            selection.ids.push_back(list.at(i)->enclPersistentId);
        return selection;
    }
    for (int i = 0; KeyValue* option = options.find(TOKEN_OBJ_ENCLOSURE, i); ++i)
        selection.ids.push_back(option->getUShort());
    return selection;
}
