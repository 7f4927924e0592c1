// The temporary files of whole-file writes in flight, and what becomes of
// them when a signal ends the run. A signal sent to end the process (every
// one whose default action ends it and that can be caught: kEndingSignals)
// first removes every temporary file noted here, then ends the process as
// the signal would have: the action is set back to the default and the
// signal raised again, so the parent sees the signal's own end (and a core
// where the signal makes one). A signal the program was started with
// ignored stays ignored (a write then goes on to its end).
//
// A file that grows past the process's file size limit is no signal's
// business: the limit's signal is ignored from the start, so the write
// that crosses it fails with EFBIG and is told as a write like any other.
//
// The handler reads only fixed slots that hold each name whole before the
// slot is marked in use; it calls nothing but unlinkat, sigaction,
// sigprocmask and raise.
#pragma once

#include <csignal>

namespace pendingfiles {

// The signals that end a run in the middle of a write: those sent from
// outside whose default action ends the process (the faults of the program
// itself, SIGSEGV and its kind, are not among them; SIGXFSZ is ignored),
// and beside them every real-time signal, SIGRTMIN to SIGRTMAX, which the
// C library numbers at run time.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGPIPE, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
};

// At the start of the run: a file size limit makes a write fail (EFBIG)
// instead of ending the process. SIGXFSZ at its default action is set to
// be ignored; one ignored already, or caught, is left as it is.
void failWritesPastTheSizeLimit();

// While one lives, the ending signals wait (in this thread): a file is made
// and noted, or renamed or removed and forgotten, as one step that a
// signal never splits. The signals mask as it was comes back at the end;
// a signal that came meanwhile is handled then.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Notes a temporary file (name taken under the descriptor folder, as
// unlinkat takes it) to be removed if a signal ends the run, and gives the
// handler to each ending signal whose action is then the default one. Returns the slot, or -1 when the name does
// not fit a slot or every slot is taken (the write goes on unnoted). Call
// it under SignalsHeld, right after the file was made.
int note(int folder, const char* name);
// Forgets a slot note() gave (the file was renamed or removed); -1 is
// ignored. Under SignalsHeld, right after the rename or removal.
void forget(int slot);

// The number of slots in use (for tests).
int inUse();

}  // namespace pendingfiles
