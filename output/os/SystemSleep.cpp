/*
 * Pauses through the function given to setSleeper, or through nanosleep when there is none.
 */
#include "output/os/System.h"

#include <cerrno>
#include <ctime>

namespace {
System::Sleeper sleeper = nullptr;
}  // namespace

void System::setSleeper(Sleeper newSleeper) { sleeper = newSleeper; }

System::Sleeper System::getSleeper() { return sleeper; }

void SystemLinux::sleep(int seconds) {
    if (seconds <= 0) return;
    if (sleeper) {
        sleeper(static_cast<unsigned>(seconds));
        return;
    }
    struct timespec left = {static_cast<time_t>(seconds), 0};
    // After a signal, left holds the unslept time, so the pause resumes, not restarts.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
