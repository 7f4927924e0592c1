/*
 * Exercises the registry that maps a command id and a controller type to a new processor, with
 * small processor classes defined here and with the program's own registration. Creators are added
 * under an id, and find() asks them in order until one returns an object, which the caller then
 * owns. The registry is one object for the whole process and keeps what is added, so the tests use
 * separate ids for their own classes.
 */
#include "cmdline/CpRegistry.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/Processors.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two classes serving one id: the first for hardware RAID only, the second
// for HBA only.
template <unsigned short Type, int Tag>
class TypedCp : public CommandProcessor {
public:
    // Returning null is how a creator declines a type, which lets the registry go on to the next
    // one.
    static CommandProcessor* create(unsigned short ctrlType)
    {
        return ctrlType == Type ? new TypedCp() : nullptr;
    }
    // The tag tells the test which of the two classes was created.
    int process(CpController*, CmdObject*) override { return Tag; }
};

const unsigned short kSharedId = 200;

TEST(CpRegistry, FirstCreatorThatAcceptsTheTypeWins)
{
    CpRegistry* registry = CpRegistry::getInstance();
    EXPECT_TRUE(registry->isEmpty(kSharedId));
    // The null pointer is there for its type alone: it tells makeFunctor() which kind of functor
    // to build.
    registry->add(kSharedId, makeFunctor(static_cast<CpCreator*>(nullptr), &TypedCp<17, 1>::create));
    registry->add(kSharedId, makeFunctor(static_cast<CpCreator*>(nullptr), &TypedCp<18, 2>::create));
    EXPECT_FALSE(registry->isEmpty(kSharedId));

    const struct {
        unsigned short type;
        int tag;  // 0: no processor
    } cases[] = {{17, 1}, {18, 2}, {0, 0}};
    for (const auto& c : cases) {
        CommandProcessor* processor = registry->find(kSharedId, c.type);
        if (c.tag == 0) {
            EXPECT_EQ(processor, nullptr) << c.type;
            continue;
        }
        ASSERT_NE(processor, nullptr) << c.type;
        EXPECT_EQ(processor->process(nullptr, nullptr), c.tag);
        delete processor;
    }
}

TEST(CpRegistry, RegistrationsBeyondTheLimitsAreDropped)
{
    CpRegistry* registry = CpRegistry::getInstance();
    // The 25 attempts must exceed MAX_CREATORS for this to test the limit; the surplus is ignored
    // without an error.
    for (int i = 0; i < 25; ++i)
        registry->add(201, makeFunctor(static_cast<CpCreator*>(nullptr), &TypedCp<17, 1>::create));
    EXPECT_EQ(registry->creatorCount(201), CpRegistry::MAX_CREATORS);

    // This id lies outside the table, so nothing is stored and lookups answer as for an id without
    // creators.
    registry->add(255, makeFunctor(static_cast<CpCreator*>(nullptr), &TypedCp<17, 1>::create));
    EXPECT_TRUE(registry->isEmpty(255));
    EXPECT_EQ(registry->find(255, 17), nullptr);
}

TEST(CpRegistry, RegistrationRunsOnceAndServesVersionForEveryType)
{
    // Called twice on purpose: a second pass that added again would make the count 2.
    registerCommandProcessors();
    registerCommandProcessors();
    CpRegistry* registry = CpRegistry::getInstance();
    EXPECT_EQ(registry->creatorCount(TOKEN_CPID_APP_VERSION), 1);
    for (unsigned short type : {0, 17, 18, 4}) {
        std::unique_ptr<CommandProcessor> processor(registry->find(TOKEN_CPID_APP_VERSION, type));
        EXPECT_NE(processor, nullptr) << type;
    }
    // Commands whose processors are not part of the program have no row.
    EXPECT_TRUE(registry->isEmpty(TOKEN_CPID_CREATE_VD));
}

TEST(AppVersionCp, RefusesANullCommand)
{
    registerCommandProcessors();
    std::unique_ptr<CommandProcessor> processor(CpRegistry::getInstance()->find(TOKEN_CPID_APP_VERSION, 0));
    ASSERT_NE(processor, nullptr);
    testing::internal::CaptureStdout();
    int rc = processor->process(nullptr, nullptr);
    // Pushes out buffered text before the capture is read, so that an empty result means nothing
    // was printed.
    std::fflush(stdout);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A processor in the shape every family uses, registered through the same
// path: its kTypes decide the controller types, its option table binds the
// parsed command's options.
struct ToyOptions {
    bool all;
    bool sizeGiven;
    long long size;
    std::string name;
};

// Each row ties a token to a member. The size row also sets a flag, which tells a size of 0 from
// no size at all.
constexpr OptionRow<ToyOptions> kToyOptions[] = {
    flagOption(TOKEN_ALL, &ToyOptions::all),
    numberOption(TOKEN_SIZE, &ToyOptions::size, &ToyOptions::sizeGiven),
    textOption(TOKEN_NAME, &ToyOptions::name),
};

// Lets the test see what run() has bound, since process() hands back just a number.
ToyOptions lastToyOptions;

// One class serves two ids, so registering it must add one creator under each. It lists the RAID
// type alone, so a lookup for HBA finds nothing.
class ToyCp : public Processor<ToyCp> {
public:
    static constexpr const char* kLogName = "ToyCp";
    static constexpr unsigned short kCpIds[] = {230, 231};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController*, CmdObject* cmd) override
    {
        lastToyOptions = bindOptions<kToyOptions>(cmd);
        return 7;
    }
};

}  // namespace

VT_PROCESSOR(ToyCp)

namespace {

TEST(ProcessorShape, AToyProcessorRegistersAndBindsItsOptions)
{
    // Comes first because the two ids have no creators until the class is registered.
    registerProcessor_ToyCp();
    CpRegistry* registry = CpRegistry::getInstance();
    EXPECT_EQ(registry->creatorCount(230), 1);
    EXPECT_EQ(registry->creatorCount(231), 1);
    EXPECT_EQ(std::unique_ptr<CommandProcessor>(registry->find(230, CTRL_TYPE_HBA)), nullptr);
    std::unique_ptr<CommandProcessor> processor(registry->find(231, CTRL_TYPE_RAID));
    ASSERT_NE(processor, nullptr);

    CmdObject cmd;
    // The slot option has no row in the table and stands first in the list, so binding must pass
    // over unknown keys. The text "4096" has to arrive as a number.
    KeyValue all(TOKEN_ALL, "");
    KeyValue size(TOKEN_SIZE, "4096");
    KeyValue secondSize(TOKEN_SIZE, "1");
    KeyValue other(TOKEN_OBJ_SLOT, "3");
    for (KeyValue* option : {&other, &all, &size, &secondSize})
        cmd.getKeyValueList()->add(option);
    EXPECT_EQ(processor->process(nullptr, &cmd), 7);
    EXPECT_TRUE(lastToyOptions.all);
    EXPECT_TRUE(lastToyOptions.sizeGiven);
    EXPECT_EQ(lastToyOptions.size, 4096);   // the first option of a key counts
    EXPECT_EQ(lastToyOptions.name, "");     // absent: left as initialised
}

}  // namespace
