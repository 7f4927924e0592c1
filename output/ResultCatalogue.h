// The result catalogue: numbered texts with object tokens replaced by the
// vocabulary of the current controller and edition.
#pragma once

#include <cstdint>
#include <string>

class ResultCatalogue {
public:
    // The terms a token can stand for, in the order the terms are kept.
    enum Term {
        TERM_VD = 0,        // virtual-drive abbreviation
        TERM_VD_DET,        // virtual drive
        TERM_VDS_DET,       // virtual drives
        TERM_RECON,         // reconstruction
        TERM_DG,            // drive group
        TERM_DGS,           // drive groups
        TERM_DRIVEGROUP,    // drive group, one word
        TERM_CTRL,          // controller
        TERM_ENCL,          // enclosure (no token)
        TERM_JBOD,          // pass-through drive
        TERM_PD,            // drive
        TERM_SPARE,         // spare
        TERM_HOTSPARE,      // spare, one word
        TERM_PI,            // protection information
        TERM_BBU,           // energy pack
        TERM_MIGRATE,       // migration
        TERM_COUNT
    };

    static ResultCatalogue* getInstance();

    virtual ~ResultCatalogue();

    // 3 selects the code-3 vocabulary, 2 the code-2 one; other codes keep
    // the current terms.
    void setOemTerms(int code);
    int getTermCode() const { return m_termCode; }

    // The catalogue text of the code (empty when unknown), or the given text
    // when not null, with every object token replaced. The result stays valid
    // until the next call.
    const char* getMessage(int code, const char* text = nullptr);

    // The raw catalogue text of a code, null when the code is not listed.
    static const char* findText(int code);
    // Whether the catalogue table is in code order (lookups rely on it).
    static bool catalogueIsSorted();

    const char* getTerm(Term which) const { return m_terms[which]; }

    ResultCatalogue();

private:
    std::string m_result;
    const char* m_terms[TERM_COUNT];
    int m_termCode = 0;
};

// The catalogue the controller objects and processors use; null until the
// dispatcher has chosen it for the run.
extern ResultCatalogue* currentResource;

// Catalogue text of a numbered message with its tokens replaced; empty when
// the catalogue has no such message.
std::string catalogueMessage(std::uint32_t code);
// A text with its catalogue tokens replaced by the current terms; the text
// unchanged when no catalogue is in use yet.
std::string catalogueSubstitute(const std::string& text);
// The current term of one catalogue token, e.g. "[STR_PD_OBJ]".
std::string catalogueTerm(const char* token);
