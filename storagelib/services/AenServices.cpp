// Asynchronous event notification: registrations of application callbacks
// (0/1, 0/2), the walk the event monitor makes after each driver signal,
// the worker that reads a registration's new events into the buffers the
// application gave and calls its callback, and library-generated events.
//
// Locks: gVT8Aen.regMutex guards the list and is never held together with a
// controller's aenCtrlMutex, which a worker holds for one pass. The flags a
// worker and the registration share are atomics; a worker's flag is raised
// under regMutex before its thread starts and cleared by the worker as its
// last act, so at most one worker runs per registration and an
// unregistration never frees a registration under a running worker.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "storagelib/Vt8Internal.h"

// While this is non-zero, the workers of all registrations stop at their next stopRequested check.
std::atomic<uint8_t> gQuitAEN{0};

namespace {

// Longest time one unregistration waits for a running worker before it gives up and leaves the
// registration in place.
constexpr int kUnregisterWaitSeconds = 26;
constexpr uint16_t kLibraryEventLocale = 0x8000;
constexpr uint8_t kLibraryEventClass = 2;
constexpr size_t kLibraryDescriptionMax = 511;

// argType selects the values formatted into the text: 0 none, 1 the controller id, 2 the
// controller id and both state names. The placeholders in format must match it, because the string
// goes to snprintf as its format.
struct LibraryEventRow {
    uint16_t code;
    uint16_t argType;
    const char* format;
};

// logVantorumEvent uses the event code as the index into this table, so each row's position must
// equal its code and a new event goes at the end with the next number.
const LibraryEventRow kLibraryEvents[] = {
    {0, 0, "One or more controllers have been discovered"},
    {1, 1, "Controller with ctrlId 0x%x is detected"},
    {2, 1, "Controller with ctrlId 0x%x is removed"},
    {3, 2, "Controller state of ctrlId 0x%x changed from %s to %s"},
};

// Runs from 0 through 128 and then starts again at 0. It advances for each valid library event,
// whether or not a registration is there to receive it.
uint16_t gLibraryEventSeq = 0;

const char* stateName(uint8_t state)
{
    switch (state) {
    case 0: return "GOOD";
    case 1: return "BUSY";
    case 2: return "UNRESPONSIVE";
    case 3: return "REMOVED";
    default: return "UNKNOWN";
    }
}

// The registration lock, taken and released with a log line on failure.
class RegLock {
public:
    // Only the pointer is kept, so the name must outlive the lock; callers pass __func__, which
    // has static storage. The constructor cannot report failure itself, so callers that must not
    // go on without the lock test ok().
    explicit RegLock(const char* who) : who_(who)
    {
        ok_ = acquireMutex(&gVT8Aen.regMutex) == 0;
        if (!ok_)
            vt8DebugLog(VT8_DBG_ERROR, "%s: [VT8_AEN.regMutex] acquire failed", who_);
    }
    ~RegLock()
    {
        // A lock that was never acquired is not released.
        if (ok_ && releaseMutex(&gVT8Aen.regMutex) != 0)
            vt8DebugLog(VT8_DBG_ERROR, "%s: [VT8_AEN.regMutex] release failed", who_);
    }
    bool ok() const { return ok_; }

private:
    const char* who_;
    bool ok_;
};

// The caller holds regMutex, and the pointer may be used only while no one can remove the
// registration.
Vt8AenRegistration* findRegistration(uint32_t regId)
{
    for (Vt8AenRegistration* r = gVT8Aen.head; r != nullptr; r = r->next)
        if (r->regId == regId)
            return r;
    return nullptr;
}

// Asked repeatedly by a worker, since a stop can come at any moment. gQuitAEN concerns every
// worker, the other three flags only this registration.
bool stopRequested(const Vt8AenRegistration* r)
{
    return gQuitAEN.load() || r->unregisterFlag.load() || r->isDirty.load() || r->haltAEN.load();
}

// Finds the lowest id not in the list; the caller holds regMutex. The id is picked ahead for the
// next registration, so a freed one is not reused at once: with 0, 1 and 2 registered and 1 then
// removed, the next registration still gets 3, and the one after it gets 1.
uint32_t chooseNextId()
{
    for (uint32_t id = 0;; ++id)
        if (findRegistration(id) == nullptr)
            return id;
}

// Unlinks and frees a registration (under regMutex).
uint32_t removeAenRegistration(uint32_t regId)
{
    // Walking the links rather than the nodes lets the first registration be removed like the
    // others, with no special case for head.
    Vt8AenRegistration** link = &gVT8Aen.head;
    while (*link != nullptr && (*link)->regId != regId)
        link = &(*link)->next;
    if (*link == nullptr)
        return VT8_STATUS_AEN_NOT_REGISTERED;
    Vt8AenRegistration* r = *link;
    *link = r->next;
    delete r;
    --gVT8Aen.regCount;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Exit, Total number of registrations %d", __func__,
                static_cast<int>(gVT8Aen.regCount));
    return 0;
}

// Builds a registration, fills the caller's output and links it into the list, all under regMutex.
// The arguments are expected to have passed the checks in registerAENs; output must have room for
// a VT8_AEN_REG_OUTPUT.
uint32_t registerAENFunc(const VT8_AEN_REG_INPUT& input, uint8_t* output, uint8_t eventType, uint64_t context,
                         const VT8_AEN_CB_PARAMS& cbParams)
{
    RegLock lock(__func__);
    if (!lock.ok())
        return VT8_STATUS_LOCK_FAILED;
    // Event reporting is switched on before anything is allocated or linked, so a controller that
    // refuses leaves the list as it was.
    if (eventType == VT8_AEN_EVENT_TYPE_FIRMWARE) {
        uint32_t rc = enableAEN(input.ctrlId, context);
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: enableAEN nReturn 0x%x", __func__, rc);
            return rc;
        }
    }
    // The first registration sets up the shared state. Resetting head loses nothing, because
    // cleanUpAenRegistration drops initialised only when the list is empty.
    bool first = !gVT8Aen.initialised;
    if (first) {
        gVT8Aen.regCount = 0;
        gVT8Aen.nextRegId = 0;
        gVT8Aen.head = nullptr;
    }
    auto* r = new (std::nothrow) Vt8AenRegistration();
    if (r == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: addAenRegister failed nReturn 0x%x", __func__, VT8_STATUS_NO_MEMORY);
        return VT8_STATUS_NO_MEMORY;
    }
    r->regId = gVT8Aen.nextRegId;
    r->eventType = eventType;
    r->context = context;
    r->cbParams = cbParams;
    r->ptrFunc = reinterpret_cast<VT8_AEN_CALLBACK>(static_cast<uintptr_t>(input.ptrFunc));
    // A firmware registration carries its filter and its place in the log. currentSequenceNum is
    // the next event to read and moves on with each delivery, while evtSeqNum keeps the starting
    // point. A library registration has no controller, hence the invalid id.
    if (eventType == VT8_AEN_EVENT_TYPE_FIRMWARE) {
        r->ctrlId = input.ctrlId;
        r->evtLocale = input.evtLocale;
        r->evtClass = input.evtClass;
        r->evtSeqNum = input.evtSeqNum;
        r->currentSequenceNum = input.evtSeqNum;
    } else {
        r->ctrlId = VT8_INVALID_CTRL_ID;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: gVT8Aen.nextRegId 0x%x", __func__, gVT8Aen.nextRegId);
    VT8_AEN_REG_OUTPUT out;
    // Copied out and back because output is a plain byte pointer with no promise of alignment. The
    // top two bits of the caller's info byte survive: from 0x85, the 0x80 is kept and the rest
    // replaced.
    std::memcpy(&out, output, sizeof out);
    out.header.info = static_cast<uint8_t>((out.header.info & 0xC0) | VT8_HEADER_FILLED_SINGLE);
    out.header.availableSizeInBytes = sizeof out;
    out.regId = r->regId;
    std::memcpy(output, &out, sizeof out);
    // Appended in registration order.
    Vt8AenRegistration** tail = &gVT8Aen.head;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = r;
    ++gVT8Aen.regCount;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Exit, Total number of registrations %d", "addAenRegister",
                static_cast<int>(gVT8Aen.regCount));
    // The handler is created once, for the first registration. If that fails the registration is
    // taken out again and initialised stays 0, so the next attempt starts from the beginning.
    if (first) {
        uint32_t rc = createAenHandler();
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: createAenHandler nReturn=0x%x", __func__, rc);
            removeAenRegistration(r->regId);
            return rc;
        }
    }
    // Chosen after r was linked, so r's own id counts as taken.
    gVT8Aen.nextRegId = chooseNextId();
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [regCount:nextRegID] [0x%x:0x%x]", __func__, gVT8Aen.regCount, gVT8Aen.nextRegId);
    gVT8Aen.initialised = 1;
    return 0;
}

// Asks the registration's worker to stop, waits for it and then frees the registration. An unknown
// id is refused before any flag is touched, and a worker that outlasts the wait makes the call
// fail with the registration still in the list.
uint32_t unRegisterAENFunc(uint32_t regId)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry nRegId 0x%x", __func__, regId);
    RegLock lock(__func__);
    if (!lock.ok())
        return VT8_STATUS_LOCK_FAILED;
    Vt8AenRegistration* r = findRegistration(regId);
    if (r == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pAenRegistration not found", __func__);
        return VT8_STATUS_AEN_NOT_REGISTERED;
    }
    // Raised before the wait: the worker sees it at its next stopRequested check, and
    // notifyEventsHost starts no new worker while it is up.
    r->unregisterFlag.store(1);
    // The steady clock keeps the limit at 26 seconds even if the system time is changed meanwhile.
    // The flag is polled every 10 ms.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kUnregisterWaitSeconds);
    while (r->workerThreadInProg.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (r->workerThreadInProg.load()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Worker thread in progress..Aborting unregister command", __func__);
        // Taken back so that the registration goes on receiving events; left raised, it would stop
        // every later worker at once.
        r->unregisterFlag.store(0);
        return VT8_STATUS_AEN_UNREGISTER_FAILED;
    }
    uint32_t rc = removeAenRegistration(regId);
    if (rc != 0)
        rc = VT8_STATUS_AEN_UNREGISTER_FAILED;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit, nRetVal=0x%x", __func__, rc);
    return rc;
}

// One worker: reads the registration's new events into its buffers and
// calls its callback, pass after pass, until it has caught up.
void retrieveAndPostFWEvents(Vt8AenRegistration* r)
{
    const char* who = __func__;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry registrationID=0x%x ctrlId=0x%x", who, r->regId, r->ctrlId);
    VT8_CTRL_T* ctrl = nullptr;
    // The early returns below leave workerThreadInProg alone, because eventWorkerThread clears it
    // once this function has returned.
    getSystemCtrlWithoutMutex(r->ctrlId, &ctrl);
    if (ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, Invalid Controller ctrlId=0x%x", who, r->ctrlId);
        return;
    }
    if (stopRequested(r)) {
        vt8DebugLog(VT8_DBG_DETAIL,
                    "%s: quiting, unregisterFlag=%d workerThreadInProg=%d, gQuitAEN=%d, pAenReg->isDirty=%d, "
                    "pAenReg->haltAEN=%d",
                    who, r->unregisterFlag.load(), r->workerThreadInProg.load(), gQuitAEN.load(), r->isDirty.load(),
                    r->haltAEN.load());
        return;
    }
    // lastRetrieved and delivered belong to this run of the worker and start again at 0 with the
    // next one. Only currentSequenceNum, kept in the registration, carries the position from one
    // worker to the next.
    uint32_t lastRetrieved = 0;
    uint32_t delivered = 0;
    for (;;) {
        if (stopRequested(r))
            break;
        if (acquireMutex(&ctrl->aenCtrlMutex) != 0)
            break;
        // Set only when a pass has gone through to its end. Any break out of the block below
        // leaves it false, which ends the worker.
        bool more = false;
        // A block that runs once, so that each break lands on the releaseMutex after it. A return
        // in here would leave aenCtrlMutex held and block the controller's other workers.
        do {
            if (r->isDirty.load() || r->haltAEN.load()) {
                vt8DebugLog(VT8_DBG_DETAIL, "%s: Registration Dirty", who);
                break;
            }
            // New events are what this pass looks for: the log as kept for
            // the command line is the log before them.
            vt8ForgetAnswers(r->ctrlId);
            uint8_t reply[sizeof(Mpi3PELReply)] = {};
            Mpi3PELSeq seq;
            std::memset(&seq, 0, sizeof seq);
            uint32_t com = 0;
            uint32_t rc = pelGetSequenceNumberAction(r->ctrlId, reinterpret_cast<uint8_t*>(&seq), reply, r->context,
                                                     &com);
            if (rc != 0) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: pelGetSequenceNumberAction failed with nReturn1 0x%x", who, rc);
                break;
            }
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Newest SeqNum 0x%x", who, seq.Newest);
            // Stops when the log's newest number lies below the last one delivered. Equality does
            // not stop: after delivering up to 103 with 103 still the newest, the worker asks once
            // more, from 104, and an empty list or an error from pelGetLog ends it. On the first
            // pass lastRetrieved is 0, so this test never stops it.
            if (seq.Newest < lastRetrieved)
                break;
            // One buffer for the request and four for the results, matching numDataBufElements
            // below.
            LibCmdParam* plcp = vt8AllocPacket(5);
            if (plcp == nullptr) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: [plcp] memory allocation failed", who);
                break;
            }
            VT8_EVENT_IN in;
            std::memset(&in, 0, sizeof in);
            in.header.info = VT8_HEADER_TYPE_SINGLE;
            in.header.availableSizeInBytes = sizeof in;
            // The read starts at the first event not yet delivered, filtered by the locale and
            // class given at registration.
            in.seqNum = r->currentSequenceNum;
            in.locale = r->evtLocale;
            in.eventClass = static_cast<uint8_t>(r->evtClass & 0xFF);
            plcp->ctrlId = r->ctrlId;
            plcp->context = r->context;
            plcp->cmdType = VT8_CMD_TYPE_PEL;
            plcp->cmd = VT8_PEL_GET_LOG;
            plcp->numDataBufElements = 5;
            // The packet only points at the local in, which must therefore stay alive until
            // pelGetLog has returned.
            plcp->databuf[0].u.address = vt8BufAddr(&in);
            plcp->databuf[0].length = sizeof in;
            plcp->databuf[0].flags = VT8_DATA_FLAG_IN_TO_LIB;
            // The order is part of the request: info, description, detail and fixed-format lists
            // go to databuf[1] to databuf[4]. They are the application's own buffers, so events
            // arrive there directly and the next pass uses the same memory again.
            const VT8_AEN_BUF_DESC* lists[4] = {&r->cbParams.evtInfoList, &r->cbParams.evtDescList,
                                                &r->cbParams.evtDetailList, &r->cbParams.evtFixedFormatList};
            for (int k = 0; k < 4; ++k) {
                plcp->databuf[k + 1].u.address = lists[k]->address;
                plcp->databuf[k + 1].length = lists[k]->length;
                plcp->databuf[k + 1].flags = VT8_DATA_FLAG_OUT_OF_LIB;
            }
            // Last chance to stop before the application's buffers are written. The packet belongs
            // to this function and has to be freed on this way out too.
            if (stopRequested(r)) {
                vt8FreePacket(plcp);
                break;
            }
            vt8DebugLog(VT8_DBG_DETAIL, "%s: pelGetLog inputs [ctrlId:startSeqNum:class:locale] [0x%x:0x%x:0x%x:0x%x]",
                        who, r->ctrlId, in.seqNum, in.eventClass, in.locale);
            rc = pelGetLog(plcp);
            // Freed before the result is tested, so success and failure share the one release.
            vt8FreePacket(plcp);
            if (rc != 0)
                break;
            // The count comes from the array header that the read left at the start of the info
            // list. It must not be 0 below, where eventCount - 1 would wrap round.
            auto* infoList = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(r->cbParams.evtInfoList.address));
            VT8_API_HEADER_ARRAY h;
            std::memcpy(&h, infoList, sizeof h);
            uint32_t eventCount = h.numberOfArrayElements;
            vt8DebugLog(VT8_DBG_DETAIL, "%s: eventCount %d", who, static_cast<int>(eventCount));
            if (eventCount == 0)
                break;
            // The last entry fixes the new position: with 4 events numbered 100 to 103, the entry
            // at index 3 gives lastRetrieved 103 and the next read starts at 104. It is copied out
            // since the byte address may not be aligned.
            _VT8_EVENT_INFO last;
            std::memcpy(&last, infoList + VT8_EVENT_LIST_HEAD + (eventCount - 1) * sizeof last, sizeof last);
            lastRetrieved = last.seqNumber;
            r->currentSequenceNum = lastRetrieved + 1;
            delivered += eventCount;
            // Tested again between reading and reporting, so that a stop requested during the read
            // suppresses the callback.
            if (stopRequested(r))
                break;
            if (r->ptrFunc != nullptr && r->ctrlId != VT8_INVALID_CTRL_ID) {
                vt8DebugLog(VT8_DBG_DETAIL,
                            "%s: postEvents [retrievedEventCount:lastSequenceNumberRetrieved:currentSequenceNum] "
                            "[0x%x:0x%x:0x%x]",
                            who, eventCount, lastRetrieved, r->currentSequenceNum);
                // delivered is the running total of this worker: passes of 4 and then 2 events
                // report 4 and then 6. The number for the current pass is in the info list's
                // header.
                VT8_AEN_CALLBACK_DETAIL detail = {sizeof(VT8_AEN_CALLBACK_DETAIL), 0, r->regId, r->ctrlId, delivered,
                                                  0};
                // Runs on the worker's thread with aenCtrlMutex held, so workers of one controller
                // deliver one pass at a time. The application has to take its events out during
                // this call, as the next pass reuses the buffers. Its return value is logged and
                // has no other effect.
                uint32_t cret = r->ptrFunc(detail);
                vt8DebugLog(VT8_DBG_DETAIL, "%s: App callback return:0x%x", who, cret);
            }
            more = true;
        } while (false);
        releaseMutex(&ctrl->aenCtrlMutex);
        if (!more)
            break;
    }
}

}  // namespace

// Passes the same fixed arguments for every registration; a registration's own locale and class
// take effect later, when its worker reads the log. The second parameter is unused, and err is not
// handed on, so the caller sees only the return code.
uint32_t enableAEN(uint32_t ctrlId, uint64_t)
{
    uint32_t err = 0;
    uint32_t rc = enableEventPEL(ctrlId, 0, 0, 0xFFFF, &err);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit rval 0x%x", __func__, rc);
    return rc;
}

// Validates a registration request and hands it to registerAENFunc. databuf[0] receives the id,
// databuf[1] holds the registration input, databuf[2] the callback buffers, and smallParams[0] the
// event type. The status returned is also stored in the packet's response, so both ways of reading
// it agree.
uint32_t registerAENs(LibCmdParam* plcp)
{
    const char* who = __func__;
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    // Used for each refusal, so that the response and the return value cannot differ.
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    uint32_t bufs = plcp->numDataBufElements;
    if (bufs >= 1)
        vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    {
        // The inner scope ends the lock before registerAENFunc takes it for itself. The count is
        // considered only once initialised is set, because the first registration resets it.
        RegLock lock(who);
        if (gVT8Aen.initialised && gVT8Aen.regCount >= VT8_AEN_MAX_REGISTRATIONS) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Max supported number of AEN Registrations reached=%d ", who,
                        static_cast<int>(gVT8Aen.regCount));
            return fail(VT8_STATUS_MAX_REGISTRATIONS);
        }
    }
    if (!isLibInitialized()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Vantorum8 is not initialized", who);
        return fail(VT8_STATUS_LIB_NOT_INITIALIZED);
    }
    if (bufs < 3) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: numDataBufElements is %d", who, static_cast<int>(bufs));
        return fail(VT8_STATUS_DATA_BUF_COUNT_INVALID);
    }
    const VT8_DATA_BUF_T& b0 = plcp->databuf[0];
    if (vt8BufPtr(b0) == nullptr || b0.length == 0)
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    if (b0.length < sizeof(VT8_AEN_REG_OUTPUT)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [aenRegOutputSize:actualSize] [0x%x:0x%llx]", who,
                    static_cast<unsigned>(sizeof(VT8_AEN_REG_OUTPUT)), static_cast<unsigned long long>(b0.length));
        return fail(VT8_STATUS_DATA_BUF_LENGTH);
    }
    if (b0.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", who);
        return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    const VT8_DATA_BUF_T& b1 = plcp->databuf[1];
    if (vt8BufPtr(b1) == nullptr || b1.length == 0)
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    // The header is read before the full size is checked, so h1 can be compared with the real
    // length: the buffer may be longer than the size its header announces, but not shorter.
    VT8_API_HEADER_SINGLE h1;
    if (uint32_t rc = readInputHeader(b1, h1)) {
        if (rc == VT8_STATUS_DATA_BUF_LENGTH)
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [availableSizeInBytes] [0x%x]", who, h1.availableSizeInBytes);
        return fail(rc);
    }
    if (b1.length < sizeof(VT8_AEN_REG_INPUT)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [aenRegInputSize:actaulsize] [0x%x:0x%llx]", who,
                    static_cast<unsigned>(sizeof(VT8_AEN_REG_INPUT)), static_cast<unsigned long long>(b1.length));
        return fail(VT8_STATUS_DATA_BUF_LENGTH);
    }
    if (b1.length < h1.availableSizeInBytes) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Incorrect length [availableSizeInBytes:aenRegInputSize] [0x%x:0x%x]", who,
                    h1.availableSizeInBytes, b1.length);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    if (b1.flags != VT8_DATA_FLAG_IN_TO_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[1] data flag is invalid", who);
        return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    // Works on a copy: evtSeqNum is replaced further down, and the caller's input must not change.
    VT8_AEN_REG_INPUT input;
    std::memcpy(&input, vt8BufPtr(b1), sizeof input);
    uint8_t eventType = plcp->smallParams[0];
    if (eventType != VT8_AEN_EVENT_TYPE_LIBRARY && eventType != VT8_AEN_EVENT_TYPE_FIRMWARE) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid EventType %d", who, eventType);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    if (eventType == VT8_AEN_EVENT_TYPE_FIRMWARE) {
        VT8_CTRL_T* ctrl = nullptr;
        getSystemCtrlWithoutMutex(input.ctrlId, &ctrl);
        if (ctrl == nullptr) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: No controller with this ctrlId 0x%x", who, input.ctrlId);
            return fail(VT8_STATUS_INVALID_CTRL_ID);
        }
        // The range test comes before the narrowing cast. Without it a class of 0x102 would be cut
        // to 0x02 and judged as that value.
        if (input.evtClass > 0xFF || !isEvtMasksValid(input.evtLocale, static_cast<uint8_t>(input.evtClass))) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Event Masks are not valid", who);
            return fail(VT8_STATUS_INVALID_PARAMETER);
        }
    }
    vt8DebugHexDump(VT8_DBG_DUMP, "VT8 AEN REG INPUT:", &input, sizeof input);
    if (input.ptrFunc == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pRegAenInput->ptrFunc is NULL", who);
        return fail(VT8_STATUS_NO_CALLBACK);
    }
    const VT8_DATA_BUF_T& b2 = plcp->databuf[2];
    if (vt8BufPtr(b2) == nullptr || b2.length == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: databuf[2] address 0x%llx", who, static_cast<unsigned long long>(b2.u.address));
        vt8DebugLog(VT8_DBG_ERROR, "%s: databuf[2] length 0x%x", who, b2.length);
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    }
    if (b2.length < sizeof(VT8_AEN_CB_PARAMS)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [cbParamSize:actualSize] [0x%x:0x%llx]", who,
                    static_cast<unsigned>(sizeof(VT8_AEN_CB_PARAMS)), static_cast<unsigned long long>(b2.length));
        return fail(VT8_STATUS_DATA_BUF_LENGTH);
    }
    VT8_AEN_CB_PARAMS cb;
    std::memcpy(&cb, vt8BufPtr(b2), sizeof cb);
    // Only the event info list is mandatory, since the worker reads the event count and last
    // sequence number from it. The other three descriptors are accepted as they come.
    if (cb.evtInfoList.address == 0 || cb.evtInfoList.length == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: cbParams.evtInfoList.u.address 0x%llx", who,
                    static_cast<unsigned long long>(cb.evtInfoList.address));
        vt8DebugLog(VT8_DBG_ERROR, "%s: cbParams.evtInfoList.length 0x%x", who, cb.evtInfoList.length);
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    }
    // logVantorumEvent applies the same limit of 32 bytes before it writes an event into this
    // list.
    if (cb.evtInfoList.length < 32) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [aenRegInputSize:actualSize] [0x%x:0x%llx]", who, 32u,
                    static_cast<unsigned long long>(cb.evtInfoList.length));
        return fail(VT8_STATUS_DATA_BUF_LENGTH);
    }
    if (b2.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[2] data flag is invalid", who);
        return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    // Whatever start the caller put in is discarded. Library registrations keep 0, firmware ones
    // get the log's newest number below.
    input.evtSeqNum = 0;
    if (eventType == VT8_AEN_EVENT_TYPE_FIRMWARE) {
        // Events after this registration are reported: it starts at the
        // log's newest event now, not as kept for the command line.
        vt8ForgetAnswers(input.ctrlId);
        uint8_t reply[sizeof(Mpi3PELReply)] = {};
        Mpi3PELSeq seq;
        std::memset(&seq, 0, sizeof seq);
        uint32_t com = 0;
        uint32_t rc = pelGetSequenceNumberAction(input.ctrlId, reinterpret_cast<uint8_t*>(&seq), reply, plcp->context,
                                                 &com);
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, retVal=0x%x comStatus=0x%x", who, rc, com);
            // The communication status is handed on only here, where the request for the sequence
            // numbers itself failed.
            rsp.comStatus = com;
            return fail(rc);
        }
        Mpi3PELReply r;
        std::memcpy(&r, reply, sizeof r);
        // The request can succeed while the reply carries an error of its own; the sequence number
        // is then not used.
        if (r.header.IOCStatus != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: mpi3PelReply.IOCStatus 0x%x", who, r.header.IOCStatus);
            return fail(VT8_STATUS_AEN_SEQUENCE_FAILED);
        }
        input.evtSeqNum = seq.Newest;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: mpi3PelSeq.Newest=0x%x", who, seq.Newest);
    }
    uint32_t rc = registerAENFunc(input, vt8BufPtr(b0), eventType, plcp->context, cb);
    rsp.VTStatus = rc;
    // From here on the response describes every buffer, also when registerAENFunc failed: the two
    // inputs count as consumed, and only buffer 0 depends on the result.
    rsp.dataBufStatus.numberOfElements = bufs;
    vt8SetBufResult(rsp, 1, b1.length, VT8_BUF_STATUS_FILLED);
    vt8SetBufResult(rsp, 2, b2.length, VT8_BUF_STATUS_FILLED);
    if (rc == 0)
        vt8SetBufResult(rsp, 0, sizeof(VT8_AEN_REG_OUTPUT), VT8_BUF_STATUS_FILLED);
    else
        vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    // Surplus buffers are marked untouched: with 5 given, that means 3 and 4. The second limit
    // keeps the index within the response's table.
    for (uint32_t i = 3; i < bufs && i < VT8_MAX_DATA_BUFS; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_UNTOUCHED);
    vt8DebugHexDump(VT8_DBG_DUMP, "VT8 AEN REG OUTPUT:", vt8BufPtr(b0), sizeof(VT8_AEN_REG_OUTPUT));
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit, retVal=0x%x", who, rc);
    return rc;
}

// The id is taken from the first four bytes of smallParams; no data buffer is looked at. The call
// can last as long as unRegisterAENFunc waits for a worker.
uint32_t unRegisterAENs(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    uint32_t regId;
    std::memcpy(&regId, plcp->smallParams, sizeof regId);
    uint32_t rc = unRegisterAENFunc(regId);
    rsp.VTStatus = rc;
    rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit, retVal=0x%x", __func__, rc);
    return rc;
}

// Goes through the list after a driver signal and starts a worker for each firmware registration
// that has something to read and no worker yet. A failure for one registration is logged, and the
// walk goes on with the next.
void notifyEventsHost()
{
    RegLock lock(__func__);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [VT8_AEN.regMutex] acquired", __func__);
    for (Vt8AenRegistration* r = gVT8Aen.head; r != nullptr; r = r->next) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: registerId 0x%x", __func__, r->regId);
        // Library registrations have no log to read; logVantorumEvent calls them directly.
        if (r->eventType != VT8_AEN_EVENT_TYPE_FIRMWARE)
            continue;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: aenReg params [ctrlId:evtSeqNum:evtLocale:evtClass:ptrFunc] [0x%x:0x%x:0x%x:0x%x:%p])",
                    __func__, r->ctrlId, r->evtSeqNum, r->evtLocale, r->evtClass,
                    reinterpret_cast<void*>(r->ptrFunc));
        // A notification of new events: the log as kept is the log before.
        vt8ForgetAnswers(r->ctrlId);
        uint8_t reply[sizeof(Mpi3PELReply)] = {};
        Mpi3PELSeq seq;
        std::memset(&seq, 0, sizeof seq);
        uint32_t com = 0;
        uint32_t rc = pelGetSequenceNumberAction(r->ctrlId, reinterpret_cast<uint8_t*>(&seq), reply, 0, &com);
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: pelGetSequenceNumberAction failed with nReturn 0x%x", __func__, rc);
            continue;
        }
        Mpi3PELReply rep;
        std::memcpy(&rep, reply, sizeof rep);
        if (rep.header.IOCStatus != 0)
            vt8DebugLog(VT8_DBG_ERROR, "%s: pPELRep->IOCStatus 0x%x", __func__, rep.header.IOCStatus);
        // Unsigned distance from the next event to read up to the newest, both included. With
        // currentSequenceNum 100 and newest 103 it is 4; once 103 has been delivered,
        // currentSequenceNum is 104 and the result is 0, meaning caught up.
        uint32_t logCount = seq.Newest - r->currentSequenceNum + 1;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: NewestSeqNum=0x%x, currentSequenceNum=0x%x", __func__, seq.Newest,
                    r->currentSequenceNum);
        if (logCount == 0)
            continue;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: [logCount:workerThreadInProgress] [0x%x:0x%x]", __func__, logCount,
                    r->workerThreadInProg.load());
        // A running worker keeps reading until it has caught up, and a registration being removed
        // must not get a new one.
        if (r->workerThreadInProg.load() || r->unregisterFlag.load())
            continue;
        // The flag goes up before the thread exists, so that a second signal
        // in between cannot start a second worker.
        r->workerThreadInProg.store(1);
        rc = createEventThread(r);
        if (rc != 0) {
            // No thread exists to clear the flag, and left raised it would block later workers and
            // make unregistration wait in vain.
            r->workerThreadInProg.store(0);
            vt8DebugLog(VT8_DBG_ERROR, "%s: createEventThread failed 0x%x ", __func__, rc);
        }
    }
}

// Thread body for one registration. It borrows the pointer and must not free it; unRegisterAENFunc
// does that once the flag is down.
void* eventWorkerThread(void* registration)
{
    auto* r = static_cast<Vt8AenRegistration*>(registration);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Created eventWorkerThread ID=%ld ", __func__,
                static_cast<long>(reinterpret_cast<uintptr_t>(pthread_self())));
    retrieveAndPostFWEvents(r);
    // The last act: after it the registration may be freed.
    r->workerThreadInProg.store(0);
    return nullptr;
}

// Composes one library event and delivers it to each library registration that has a callback, on
// the caller's own thread and while regMutex is held. Unlike firmware events it involves no worker
// and no log. The two states matter only for rows with argType 2.
uint32_t logVantorumEvent(uint16_t code, uint32_t ctrlId, uint8_t previousState, uint8_t currentState)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: EventCode = 0x%x", __func__, code);
    // The code indexes the table directly, so this test also bounds the access below.
    if (code >= sizeof kLibraryEvents / sizeof kLibraryEvents[0])
        return VT8_STATUS_INVALID_PARAMETER;
    const LibraryEventRow& row = kLibraryEvents[code];
    RegLock lock(__func__);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [VT8_AEN.regMutex] acquired", "fillAndPostVT8Event");
    uint16_t seq = gLibraryEventSeq;
    gLibraryEventSeq = static_cast<uint16_t>(gLibraryEventSeq >= 128 ? 0 : gLibraryEventSeq + 1);
    char text[kLibraryDescriptionMax + 1];
    if (row.argType == 0)
        std::snprintf(text, sizeof text, "%s", row.format);
    else if (row.argType == 1)
        std::snprintf(text, sizeof text, row.format, ctrlId);
    else
        std::snprintf(text, sizeof text, row.format, ctrlId, stateName(previousState), stateName(currentState));
    for (Vt8AenRegistration* r = gVT8Aen.head; r != nullptr; r = r->next) {
        if (r->ptrFunc == nullptr || r->eventType == VT8_AEN_EVENT_TYPE_FIRMWARE) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: [eventType:pAenFunc] [0x%x:%p]", "fillAndPostVT8Event", r->eventType,
                        reinterpret_cast<void*>(r->ptrFunc));
            continue;
        }
        auto bufferOf = [](const VT8_AEN_BUF_DESC& d) {
            return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(d.address));
        };
        // Every write stays within the length registered for its buffer.
        if (uint8_t* p = bufferOf(r->cbParams.evtInfoList); p && r->cbParams.evtInfoList.length >= 32) {
            VT8_API_HEADER_ARRAY h{VT8_HEADER_FILLED_ARRAY, 0, 1, 1, sizeof(_VT8_EVENT_INFO)};
            _VT8_EVENT_INFO e;
            std::memset(&e, 0, sizeof e);
            // Whole seconds scaled to milliseconds, so the last three digits are always 0.
            e.timeStampUTC = static_cast<uint64_t>(std::time(nullptr)) * 1000;
            e.seqNumber = seq;
            e.eventCode = row.code;
            e.eventArgType = row.argType;
            e.eventLocale = kLibraryEventLocale;
            e.eventClass = kLibraryEventClass;
            e.sourceFlags = VT8_EVENT_NON_PERSISTENT | VT8_EVENT_VT_GENERATED;
            std::memcpy(p, &h, sizeof h);
            std::memcpy(p + VT8_EVENT_LIST_HEAD, &e, sizeof e);
        }
        // The entry is 12 bytes with just the controller id, or 16 with both state bytes; the list
        // adds its 8-byte head, for a total of 20 or 24. For argType 1 the state bytes are set in
        // the local entry but not copied.
        if (uint8_t* p = bufferOf(r->cbParams.evtDetailList); p && row.argType != 0) {
            uint8_t entry[16] = {VT8_HEADER_FILLED_SINGLE};
            uint32_t size = row.argType == 1 ? 12 : 16;
            std::memcpy(entry + 4, &size, 4);
            std::memcpy(entry + 8, &ctrlId, 4);
            entry[12] = previousState;
            entry[13] = currentState;
            uint8_t head[8] = {VT8_HEADER_FILLED_SINGLE};
            uint32_t total = size + 8;
            std::memcpy(head + 4, &total, 4);
            // A short buffer gets as much as fits: with 15 bytes, the 8 of the head and 7 of the
            // entry. The size in the head remains the full one.
            uint32_t room = r->cbParams.evtDetailList.length;
            std::memcpy(p, head, std::min<uint32_t>(8, room));
            if (room > 8)
                std::memcpy(p + 8, entry, std::min(size, room - 8));
        }
        if (uint8_t* p = bufferOf(r->cbParams.evtDescList); p && r->cbParams.evtDescList.length > 12) {
            // Twelve bytes go to the two headers, and one of the rest is kept for the terminator.
            // For a 20-byte buffer room is 8 and n is 7, so the text is cut to "One or " for event
            // 0, length is 8 and total is 20. The condition above guarantees room is at least 1,
            // so room - 1 cannot wrap.
            uint32_t room = r->cbParams.evtDescList.length - 12;
            size_t n = std::min<size_t>(std::strlen(text), room - 1);
            uint16_t length = static_cast<uint16_t>(n + 1);
            uint8_t head[8] = {VT8_HEADER_FILLED_SINGLE};
            uint32_t total = uint32_t(length) + 12;
            std::memcpy(head + 4, &total, 4);
            std::memcpy(p, head, 8);
            std::memcpy(p + 8, &length, 2);
            p[10] = p[11] = 0;
            std::memcpy(p + 12, text, n);
            p[12 + n] = '\0';
        }
        // The invalid controller id marks an event that belongs to no controller's log; the
        // controller concerned is named in the detail and description lists. The count is 1, as
        // each call carries a single event.
        VT8_AEN_CALLBACK_DETAIL detail = {sizeof(VT8_AEN_CALLBACK_DETAIL), 0, r->regId, VT8_INVALID_CTRL_ID, 1, 0};
        uint32_t cret = r->ptrFunc(detail);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: App callback cret:0x%x", "fillAndPostVT8Event", cret);
    }
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit 0x%x", __func__, 0u);
    return 0;
}

// Removes all registrations, then stops the handler and finally destroys the lock. The order
// matters, since both earlier steps may still need regMutex.
void cleanUpAenRegistration()
{
    if (gVT8Aen.initialised) {
        unsigned sleeps = 0;
        // Always takes the first registration, because a successful removal puts the next one in
        // its place.
        while (gVT8Aen.head != nullptr) {
            uint32_t regId = gVT8Aen.head->regId;
            uint32_t rc = unRegisterAENFunc(regId);
            if (rc == 0) {
                sleeps = 0;
                continue;
            }
            // Allows 16 pauses of a second, hence 17 attempts, for one registration; each success
            // resets the count. With a worker that never ends, every attempt can wait 26 seconds,
            // so giving up takes up to 17 * 26 + 16 = 458 seconds.
            if (sleeps >= 16)
                break;
            vt8DebugLog(VT8_DBG_ERROR,
                        "%s:unRegisterAENFunc failed rval = 0x%x for regId = 0x%x. Sleeping for 0x%x sec(s) and retrying...",
                        __func__, rc, regId, 1u);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            ++sleeps;
        }
        vt8DebugLog(VT8_DBG_DETAIL, "%s: gVT8Aen.regCount=%d", __func__, static_cast<int>(gVT8Aen.regCount));
    }
    // The monitor stops before the registration lock goes, whether or not
    // every registration could be removed: it must never use that lock
    // afterwards.
    cleanUpAenHandler();
    // With a registration left over, initialised stays set: clearing it would let the next
    // registerAENFunc reset head and lose that entry.
    if (gVT8Aen.head == nullptr) {
        gVT8Aen.initialised = 0;
        gVT8Aen.regCount = 0;
        gVT8Aen.nextRegId = 0;
    }
    if (destroyMutex(&gVT8Aen.regMutex) != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: destroyMutex failed", __func__);
}
