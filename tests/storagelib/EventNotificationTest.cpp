// Event notification against the emulated controller: an application
// registers a callback for a controller's events with a class and locale
// filter, another process changes the controller (the firmware logs an
// event), the driver's event counter moves, the library's monitor notices
// and the callback receives the new events. Each case runs in its own child
// process (the library and the emulator keep process-wide state).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "emulator/EmulatorPlatform.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/storagelib/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using libtest::Packet;

constexpr uint16_t kPatrolReadStarted = 0x0030;   // class 2, locale 0x0010
constexpr uint16_t kPatrolReadStopped = 0x0032;
constexpr uint16_t kControllerLocale = 0x0010;
constexpr uint32_t kMaxRegistrations = 64;

// The application's buffers of one registration.
struct AppBuffers {
    std::vector<uint8_t> info = std::vector<uint8_t>(8 + 16 * sizeof(VT8_EVENT_INFO), 0);
    std::vector<uint8_t> detail = std::vector<uint8_t>(4096, 0);
    std::vector<uint8_t> desc = std::vector<uint8_t>(4096, 0);
    std::vector<uint8_t> fixed = std::vector<uint8_t>(4096, 0);
    VT8_AEN_CB_PARAMS cb{};
    AppBuffers()
    {
        auto set = [](VT8_AEN_BUF_DESC& d, std::vector<uint8_t>& v) {
            d.address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v.data()));
            d.length = static_cast<uint32_t>(v.size());
        };
        set(cb.evtInfoList, info);
        set(cb.evtDetailList, detail);
        set(cb.evtDescList, desc);
        set(cb.evtFixedFormatList, fixed);
    }
};

// What the callbacks saw: one row per event delivered.
struct Delivery {
    uint32_t regId;
    uint32_t ctrlId;
    uint32_t seq;
    uint16_t code;
    uint8_t eventClass;
};
std::mutex gMutex;
std::vector<Delivery> gDelivered;
std::vector<AppBuffers*> gBuffersById(kMaxRegistrations + 1, nullptr);

uint32_t onEvents(VT8_AEN_CALLBACK_DETAIL d)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (d.size != sizeof d || d.regID >= gBuffersById.size() || gBuffersById[d.regID] == nullptr) {
        gDelivered.push_back({d.regID, d.ctrlID, 0xFFFFFFFF, 0xFFFF, 0xFF});
        return 1;
    }
    VT8_EVENT_INFO_LIST head;
    const std::vector<uint8_t>& info = gBuffersById[d.regID]->info;
    std::memcpy(&head, info.data(), 8);
    for (uint32_t i = 0; i < head.header.numberOfArrayElements; ++i) {
        VT8_EVENT_INFO e;
        std::memcpy(&e, info.data() + 8 + i * sizeof e, sizeof e);
        gDelivered.push_back({d.regID, d.ctrlID, e.seqNumber, e.eventCode, e.eventClass});
    }
    return 0;
}

using Seen = std::tuple<uint32_t, uint32_t, uint16_t>;   // registration, sequence number, code

std::set<Seen> seen(const std::vector<Delivery>& d)
{
    std::set<Seen> s;
    for (const Delivery& x : d)
        s.insert({x.regId, x.seq, x.code});
    return s;
}

std::vector<Delivery> delivered()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gDelivered;
}

// 0/1 for the controller's firmware events (event type 2 unless given).
uint32_t registerFor(uint32_t ctrlId, uint16_t locale, uint16_t eventClass, AppBuffers& b, uint32_t& regId,
                     uint8_t eventType = VT8_AEN_EVENT_TYPE_FIRMWARE)
{
    VT8_AEN_REG_OUTPUT out{};
    VT8_AEN_REG_INPUT in{};
    in.header.info = 1;
    in.header.availableSizeInBytes = sizeof in;
    in.ptrFunc = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&onEvents));
    in.ctrlId = ctrlId;
    in.evtLocale = locale;
    in.evtClass = eventClass;
    Packet p(VT8_CMD_TYPE_LIB, VT8_REGISTER_AEN, 3);
    p->smallParams[0] = eventType;
    p.buf(0, &out, sizeof out, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(1, &in, sizeof in, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(2, &b.cb, sizeof b.cb, VT8_DATA_FLAG_OUT_OF_LIB);
    uint32_t rc = ProcessLibCommand8(p.get());
    LT_CHECK_EQ(p->cmdRsp.VTStatus, rc);
    regId = out.regId;
    if (rc == 0) {
        std::lock_guard<std::mutex> lock(gMutex);
        if (regId < gBuffersById.size())
            gBuffersById[regId] = &b;
    }
    return rc;
}

uint32_t unregister(uint32_t regId)
{
    Packet p(VT8_CMD_TYPE_LIB, VT8_UNREGISTER_AEN, 0);
    std::memcpy(&p->smallParams[0], &regId, sizeof regId);
    return ProcessLibCommand8(p.get());
}

// Waits (a bounded while: the monitor looks once a second) until the
// deliveries reach count; returns what was delivered.
std::vector<Delivery> waitFor(size_t count, int seconds = 10)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (delivered().size() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return delivered();
}

// A fixture copied into a temporary directory; the library runs in a child
// process against it, and the command-line tool (another process) changes it.
struct Controller {
    vttest::TempDir dir;
    std::string path = dir.path() + "/state.json";
    explicit Controller(const std::string& fixture)
    {
        libtest::writeText(path, libtest::readText(vttest::sourcePath("emulator/fixtures/" + fixture)));
    }
    libtest::ChildResult run(const std::function<void(uint32_t ctrlId)>& body)
    {
        return libtest::inChild(dir.path(), [&] {
            setenv("VT8_EMULATOR", path.c_str(), 1);
            unsetenv("VT8_EMULATOR_LOG");
            unsetenv("SYSFS_PATH");
            vt8SetPlatform(vt8EmulatorPlatform());
            std::vector<uint8_t> list(1024, 0);
            LT_CHECK_EQ(libtest::initLibrary(list), 0);
            VT8_CTRL_LIST_ENTRY_T first;
            std::memcpy(&first, list.data() + 8, sizeof first);
            body(vt8ListEntryCtrlId(first));
            libtest::exitLibrary();
        });
    }
    // `/c0 <verb> patrolread` from the command-line tool.
    void patrolRead(const std::string& verb)
    {
        vttest::RunOptions options;
        options.cwd = dir.path();
        options.env["VT8_EMULATOR"] = path;
        vttest::RunResult r = vttest::run(vttest::program("marnexa2"), {"/c0", verb, "patrolread"}, options);
        LT_CHECK_EQ(r.exitCode, 0);
    }
    // The newest sequence number the state holds.
    uint32_t newest()
    {
        auto j = nlohmann::json::parse(libtest::readText(path));
        uint32_t n = 0;
        for (const auto& e : j["controllers"][0]["events"])
            n = std::max(n, e["seq"].get<uint32_t>());
        return n;
    }
};

// The event a state change makes reaches the registrations whose class and
// locale it passes, with its sequence number and code, once; after
// unregistration nothing more arrives there.
TEST(EventNotification, NewEventReachesMatchingRegistrationsUntilUnregistered)
{
    Controller c("raid.json");
    auto r = c.run([&](uint32_t ctrlId) {
        AppBuffers all, informational, warnings, otherLocale;
        uint32_t idAll = 0, idInfo = 0, idWarn = 0, idLocale = 0;
        LT_CHECK_EQ(registerFor(ctrlId, 0xFFFF, 0, all, idAll), 0);
        LT_CHECK_EQ(registerFor(ctrlId, kControllerLocale, 2, informational, idInfo), 0);
        LT_CHECK_EQ(registerFor(ctrlId, 0xFFFF, 3, warnings, idWarn), 0);        // above the event's class
        LT_CHECK_EQ(registerFor(ctrlId, 0x0001, 0, otherLocale, idLocale), 0);   // another locale
        // Ids are the smallest free ones, in order.
        LT_CHECK_EQ(idAll, 0);
        LT_CHECK_EQ(idInfo, 1);
        LT_CHECK_EQ(idWarn, 2);
        LT_CHECK_EQ(idLocale, 3);
        // The events logged before registration are not delivered.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        LT_CHECK_EQ(delivered().size(), 0);

        // A registration starts at the newest event it found: that one is
        // delivered with the first new events, where its filter passes it.
        const uint32_t before = c.newest();
        c.patrolRead("start");
        const uint32_t started = c.newest();
        LT_CHECK_EQ(started, before + 1);
        waitFor(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // nothing further arrives
        const std::set<Seen> first = {
            {idAll, before, 0x0002}, {idAll, started, kPatrolReadStarted},   // fixture event: class 0, locale 0x0001
            {idInfo, started, kPatrolReadStarted},
            {idLocale, before, 0x0002},
        };
        std::vector<Delivery> d = delivered();
        LT_CHECK_EQ(d.size(), first.size());
        LT_CHECK(seen(d) == first);
        for (const Delivery& x : d)
            LT_CHECK_EQ(x.ctrlId, ctrlId);

        // Unregistered: the next event no longer reaches it.
        LT_CHECK_EQ(unregister(idInfo), 0);
        LT_CHECK_EQ(unregister(idInfo), VT8_STATUS_AEN_NOT_REGISTERED);
        c.patrolRead("stop");
        waitFor(first.size() + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        d = delivered();
        LT_CHECK_EQ(d.size(), first.size() + 1);
        if (d.size() == first.size() + 1) {
            LT_CHECK_EQ(d.back().regId, idAll);
            LT_CHECK_EQ(d.back().seq, started + 1);
            LT_CHECK_EQ(d.back().code, kPatrolReadStopped);
        }
        // The buffers stay valid while their registrations exist.
        for (uint32_t id : {idAll, idWarn, idLocale})
            LT_CHECK_EQ(unregister(id), 0);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Refusals: the registration past the limit, a controller that does not
// exist, a class beyond the last, an event type other than 1 or 2.
TEST(EventNotification, RegistrationsAreRefusedPastTheLimitAndForUnknownControllers)
{
    Controller c("raid.json");
    auto r = c.run([&](uint32_t ctrlId) {
        std::vector<AppBuffers> buffers(kMaxRegistrations + 1);
        uint32_t id = 0xFFFFFFFF;
        LT_CHECK_EQ(registerFor(ctrlId + 0x100, 0xFFFF, 0, buffers[0], id), VT8_STATUS_INVALID_CTRL_ID);
        LT_CHECK_EQ(registerFor(ctrlId, 0xFFFF, 7, buffers[0], id), VT8_STATUS_INVALID_PARAMETER);
        LT_CHECK_EQ(registerFor(ctrlId, 0xFFFF, 0, buffers[0], id, 3), VT8_STATUS_INVALID_PARAMETER);
        for (uint32_t i = 0; i < kMaxRegistrations; ++i) {
            LT_CHECK_EQ(registerFor(ctrlId, 0xFFFF, 0, buffers[i], id), 0);
            LT_CHECK_EQ(id, i);
        }
        LT_CHECK_EQ(registerFor(ctrlId, 0xFFFF, 0, buffers[kMaxRegistrations], id), VT8_STATUS_MAX_REGISTRATIONS);
        // A freed place takes one more; the id is the one chosen at the
        // last registration (the smallest then free).
        LT_CHECK_EQ(unregister(5), 0);
        LT_CHECK_EQ(registerFor(ctrlId, 0xFFFF, 0, buffers[kMaxRegistrations], id), 0);
        LT_CHECK_EQ(id, kMaxRegistrations);
        LT_CHECK_EQ(registerFor(ctrlId, 0xFFFF, 0, buffers[5], id), VT8_STATUS_MAX_REGISTRATIONS);
        LT_CHECK_EQ(unregister(kMaxRegistrations + 1), VT8_STATUS_AEN_NOT_REGISTERED);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
