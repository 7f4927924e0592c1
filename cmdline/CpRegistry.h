// The command-processor registry: per command-processor id, the creators of
// the processor classes that serve it, in registration order.
#pragma once

#include "cmdline/CommandProcessor.h"
#include "base/Functor.h"
#include "base/containers/ArrayList.h"

#include <vector>

class CpController;
class CmdObject;

typedef Callback1<unsigned short, CommandProcessor*> CpCreator;

class CpRegistry {
public:
    static constexpr unsigned short MAX_FIRST_OPTION_TOKENS = 255;  // rows: ids 0..254
    static constexpr unsigned char MAX_CREATORS = 20;

    static CpRegistry* getInstance();

    // Ids of 255 and above, and a 21st creator for one id, are dropped.
    void add(unsigned short cpId, CpCreator creator);

    // The processor made by the first creator of the command's id that
    // accepts the controller object's type; null when none does.
    CommandProcessor* find(CpController* controller, CmdObject* cmd);
    CommandProcessor* find(unsigned short cpId, unsigned short ctrlType);

    // True when no creator is registered for the id.
    bool isEmpty(unsigned short cpId) const;
    unsigned char creatorCount(unsigned short cpId) const;

private:
    CpRegistry();

    // The creators in registration order, each with its id (a few hundred:
    // a walk finds an id's creators in their order), and the count per id.
    struct Entry {
        unsigned short cpId;
        CpCreator creator;
    };
    std::vector<Entry> entries_;
    unsigned char counts_[MAX_FIRST_OPTION_TOKENS] = {};
};

// Registration objects: the constructor adds X::create under every id of
// X::getCpIds. CpRegistration is used for the version processor, which is
// registered first; CpSubRegistration for every other class.
template <typename X>
class CpRegistration {
public:
    CpRegistration()
    {
        CpCreator creator = makeFunctor(static_cast<CpCreator*>(nullptr), &X::create);
        CpRegistry* registry = CpRegistry::getInstance();
        ArrayList<unsigned short>* ids = X::getCpIds();
        for (unsigned short i = 0; i < ids->getCount(); ++i)
            registry->add(ids->get(i), creator);
        delete ids;
    }
    virtual ~CpRegistration() {}
};

template <typename X>
class CpSubRegistration : public CpRegistration<X> {
public:
    CpSubRegistration() {}
    ~CpSubRegistration() override {}
};
