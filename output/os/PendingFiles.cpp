#include "output/os/PendingFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace pendingfiles {

namespace {

constexpr int kSlots = 16;   // far more than the writes one run has open at once
enum : int { kFree, kFilling, kNoted };

// A slot is filled while it reads kFilling and read only while it reads
// kNoted: the handler never sees half a name.
struct Slot {
    std::atomic<int> state{kFree};
    int folder = AT_FDCWD;
    char name[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' state without a lock");

Slot slots[kSlots];
// The process that noted the files: a child between fork and exec inherits
// the handlers, and removes nothing of its parent's.
std::atomic<pid_t> owner{0};

// The ending signals as a set: the list and every real-time signal.
void ending(sigset_t* set)
{
    ::sigemptyset(set);
    for (int sig : kEndingSignals)
        ::sigaddset(set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        ::sigaddset(set, sig);
}

extern "C" void onEndingSignal(int sig)
{
    if (::getpid() == owner.load(std::memory_order_relaxed)) {
        for (Slot& slot : slots) {
            if (slot.state.load(std::memory_order_acquire) == kNoted)
                ::unlinkat(slot.folder, slot.name, 0);
        }
    }
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(sig, &standard, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
}

// Whether the signal's action is the default one: not ignored, not caught
// by anyone.
bool atDefault(int sig)
{
    struct sigaction before = {};
    return ::sigaction(sig, nullptr, &before) == 0 && (before.sa_flags & SA_SIGINFO) == 0 &&
           before.sa_handler == SIG_DFL;
}

// Under SignalsHeld, before the first file of the process is noted: a
// signal whose action is the default one (it would end the process) gets
// the handler; one that is ignored, or has a handler of someone else's, is
// left as it is.
void install()
{
    if (owner.load(std::memory_order_relaxed) == ::getpid())
        return;
    owner.store(::getpid(), std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_handler = &onEndingSignal;
    ending(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (::sigismember(&action.sa_mask, sig) == 1 && atDefault(sig))
            ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace

void failWritesPastTheSizeLimit()
{
    if (!atDefault(SIGXFSZ))
        return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

SignalsHeld::SignalsHeld()
{
    sigset_t held;
    ending(&held);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

int note(int folder, const char* name)
{
    install();
    const size_t length = std::strlen(name);
    if (length >= sizeof slots[0].name)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
            continue;
        slots[i].folder = folder;
        std::memcpy(slots[i].name, name, length + 1);
        slots[i].state.store(kNoted, std::memory_order_release);
        return i;
    }
    return -1;
}

void forget(int slot)
{
    if (slot >= 0 && slot < kSlots)
        slots[slot].state.store(kFree, std::memory_order_release);
}

int inUse()
{
    int count = 0;
    for (const Slot& slot : slots)
        count += slot.state.load(std::memory_order_acquire) != kFree ? 1 : 0;
    return count;
}

}  // namespace pendingfiles
