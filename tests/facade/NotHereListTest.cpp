// The answers the program reads as "not here" (transport/ReadNames.cpp) and
// the read sweep's list of them (tests/read-sweep/allowances.json,
// "unsupported", from which the sweep builds its not-here runs) are the
// same answers: one dropped from either list would leave the sweep without
// the runs that check it, or checking what the program no longer does.
#include "transport/ReadNames.h"

#include "storagelib/abi/Vt8LibTypes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

using nlohmann::json;

// The library command, what it carries, the origin, the status and whether
// it holds only about an id no list names.
using Answer = std::tuple<std::uint16_t, std::uint32_t, StatusOrigin, std::int32_t, bool>;

const std::map<std::string, std::uint16_t> kCommands = {
    {"VT8_DCMD_PASSTHRU", VT8_DCMD_PASSTHRU},
    {"VT8_MPI_MESSAGE_PASSTHRU", VT8_MPI_MESSAGE_PASSTHRU},
    {"VT8_CONFIG_PAGE_PASSTHRU", VT8_CONFIG_PAGE_PASSTHRU},
    {"VT8_GET_COMPONENT_INFO", VT8_GET_COMPONENT_INFO},
};

const std::map<std::string, StatusOrigin> kOrigins = {
    {"Driver", StatusOrigin::Driver},     {"Library", StatusOrigin::Library},
    {"Ioc", StatusOrigin::Ioc},           {"Firmware", StatusOrigin::Firmware},
    {"FirmwareExtended", StatusOrigin::FirmwareExtended}, {"Device", StatusOrigin::Device},
};

std::int64_t number(const json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::stoll(value.get<std::string>(), nullptr, 0);
}

std::string shown(const Answer& a)
{
    std::ostringstream text;
    text << "command 0x" << std::hex << std::get<0>(a) << " carrying 0x" << std::get<1>(a) << ", origin "
         << static_cast<int>(std::get<2>(a)) << ", status 0x" << std::get<3>(a)
         << (std::get<4>(a) ? ", unlisted ids only" : ", any id");
    return text.str();
}

}  // namespace

TEST(NotHereList, TheProgramAndTheReadSweepListTheSameAnswers)
{
    const json allowances = json::parse(vttest::readFile(vttest::sourcePath("tests/read-sweep/allowances.json")));
    ASSERT_TRUE(allowances.contains("unsupported"));
    std::set<Answer> swept;
    for (const json& entry : allowances["unsupported"]) {
        const std::string command = entry.value("command", "");
        const std::string origin = entry.value("origin", "");
        ASSERT_EQ(kCommands.count(command), 1u) << entry.dump();
        ASSERT_EQ(kOrigins.count(origin), 1u) << entry.dump();
        ASSERT_TRUE(entry.contains("status")) << entry.dump();
        const std::string about = entry.value("about", "");
        ASSERT_TRUE(about == "any" || about == "unlisted") << entry.dump();
        swept.insert(Answer{kCommands.at(command),
                            static_cast<std::uint32_t>(entry.contains("carries") ? number(entry["carries"]) : 0),
                            kOrigins.at(origin), static_cast<std::int32_t>(number(entry["status"])),
                            about == "unlisted"});
    }
    std::set<Answer> read;
    for (const NotHereAnswer& a : notHereAnswers())
        read.insert(Answer{a.cmd, a.carried, a.origin, a.code, a.unlistedOnly});
    EXPECT_EQ(read.size(), notHereAnswers().size()) << "an answer is listed twice in the program";
    EXPECT_EQ(swept.size(), allowances["unsupported"].size()) << "an answer is listed twice in allowances.json";

    for (const Answer& a : read)
        EXPECT_EQ(swept.count(a), 1u) << "the program reads this as not here, the read sweep does not list it: "
                                      << shown(a);
    for (const Answer& a : swept)
        EXPECT_EQ(read.count(a), 1u) << "the read sweep lists this as not here, the program does not read it so: "
                                     << shown(a);
}
