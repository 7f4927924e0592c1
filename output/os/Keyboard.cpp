/*
 * Prompts and blocks for one byte of standard input, taking a terminal out of line mode just for
 * that read.
 */
#include "output/os/Keyboard.h"

#include "output/Output.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

Keyboard* Keyboard::getInstance() {
    static LinuxKeyboard instance;
    return &instance;
}

int LinuxKeyboard::waitForKey() {
    writeStandardOutput("Press any key to continue\n");
    flushStandardOutput();

    struct termios saved;
    // Fails when input is a pipe or file; the settings are then left alone.
    bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminal) {
        struct termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }

    // One byte straight from the descriptor: stdio would read ahead.
    unsigned char key = 0;
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, &key, 1);
    } while (n < 0 && errno == EINTR);

    if (haveTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The unsigned key keeps byte 0xFF (255) distinct from EOF, which a failed read also gives.
    return n == 1 ? static_cast<int>(key) : EOF;
}
