// The result catalogue of the small tree: three terms.
#pragma once

class ResultCatalogue {
public:
    enum Term {
        TERM_CTRL = 0,  // controller
        TERM_PD,        // drive
        TERM_JBOD,      // pass-through drive
        TERM_COUNT
    };
};
