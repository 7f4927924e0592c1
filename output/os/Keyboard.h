// Waiting for one key press (used by paging).
#pragma once

class Keyboard {
public:
    static Keyboard* getInstance();
    // Prompts, then returns the first key read from standard input.
    virtual int waitForKey() = 0;
    virtual ~Keyboard() {}
};

class LinuxKeyboard : public Keyboard {
public:
    // Reads one key without waiting for Enter and without echo; the
    // terminal settings are restored before returning. EOF at end of input.
    int waitForKey() override;
};
