#include "commands/AppVersionCp.h"
#include "frontend/CpRegistry.h"
#include "grammar/TokenIds.h"

#include <gtest/gtest.h>

namespace {

// Two classes serving one id: the first for hardware RAID only, the second
// for HBA only.
template <unsigned short Type, int Tag>
class TypedCp : public CommandProcessor {
public:
    static CommandProcessor* create(unsigned short ctrlType)
    {
        return ctrlType == Type ? new TypedCp() : nullptr;
    }
    int process(CpController*, CmdObject*) override { return Tag; }
};

const unsigned short kSharedId = 200;

TEST(CpRegistry, FirstCreatorThatAcceptsTheTypeWins)
{
    CpRegistry* registry = CpRegistry::getInstance();
    EXPECT_TRUE(registry->isEmpty(kSharedId));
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
    for (int i = 0; i < 25; ++i)
        registry->add(201, makeFunctor(static_cast<CpCreator*>(nullptr), &TypedCp<17, 1>::create));
    EXPECT_EQ(registry->creatorCount(201), CpRegistry::MAX_CREATORS);

    registry->add(255, makeFunctor(static_cast<CpCreator*>(nullptr), &TypedCp<17, 1>::create));
    EXPECT_TRUE(registry->isEmpty(255));
    EXPECT_EQ(registry->find(255, 17), nullptr);
}

TEST(CpRegistry, RegistrationRunsOnceAndServesVersionForEveryType)
{
    registerCommandProcessors();
    registerCommandProcessors();
    CpRegistry* registry = CpRegistry::getInstance();
    EXPECT_EQ(registry->creatorCount(TOKEN_CPID_APP_VERSION), 1);
    for (unsigned short type : {0, 17, 18, 4}) {
        CommandProcessor* processor = registry->find(TOKEN_CPID_APP_VERSION, type);
        EXPECT_NE(dynamic_cast<AppVersionCp*>(processor), nullptr) << type;
        delete processor;
    }
    // Commands whose processors are not part of the program have no row.
    EXPECT_TRUE(registry->isEmpty(TOKEN_CPID_CREATE_VD));
}

TEST(AppVersionCp, ServesOneIdAndRefusesANullCommand)
{
    ArrayList<unsigned short>* ids = AppVersionCp::getCpIds();
    ASSERT_EQ(ids->getCount(), 1);
    EXPECT_EQ(ids->get(0), 64);
    delete ids;

    AppVersionCp processor;
    testing::internal::CaptureStdout();
    int rc = processor.process(nullptr, nullptr);
    std::fflush(stdout);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
