// A file made from what a controller, a driver or a device answered (a
// snapdump, a certificate chain or signing request, a trace, a terminal
// log, a component image, a piece of the support bundle, events): written
// whole or not at all. Its bytes go to a new temporary file beside the
// target, made exclusively and never through a link; commit() puts that
// file in the target's place with one rename once every byte arrived. Until
// then the target stays as it was, or absent: a failed copy never destroys
// yesterday's good one, and a writer dropped without commit() removes its
// temporary file. So does a signal that ends the run while the file is
// written (PendingFiles.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class FileHandle;

class WholeFile {
public:
    // Whose name the target is.
    enum class Name {
        // A name the program makes (snapdumps, traces, bundle pieces): a
        // link, a FIFO, a device or a file with a second name found under
        // it is refused and left as it is, and so is another user's file
        // that the bytes would be appended to.
        Own,
        // A name the user gave (file=): a link is followed to the file it
        // names; a FIFO or a device there receives the bytes at commit.
        User,
    };
    // What becomes of the bytes the target holds.
    enum class Content { Replace, Append };

    // folder: a descriptor of the file service's own folders, or
    // FileIO::kWorkingFolder for a name taken as a path.
    WholeFile(int folder, const std::string& name, Name kind, Content content = Content::Replace);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Makes the temporary file (holding the target's bytes first when they
    // are appended to). false, with nothing made, when the target is
    // refused or the file cannot be made.
    bool open();
    bool isOpen() const { return handle_ != nullptr; }
    // The file's handle for writers that print into it; null until open().
    FileHandle* handle() const { return handle_.get(); }
    // The stdio file of handle(), for writers that take one.
    std::FILE* stdioFile() const;
    // Adds the bytes; false when they did not all go out.
    bool write(const void* bytes, size_t length);
    // Puts the file in the target's place; true when the target now holds
    // every byte. On false the temporary file is gone and the target is as
    // it was.
    bool commit();
    // Drops the file: the target stays as it was.
    void discard();
    // Why the file could not be made, written or put in place (the
    // system's reason, or why the name was refused); empty while nothing
    // failed. Kept across discard() and until the next open().
    const std::string& reason() const { return reason_; }
    // The failure told as a write: "Could not write <shown>: <reason>",
    // shown being the name as the user knows it.
    std::string failureText(const std::string& shown) const;
    // The same words for a failure the system told by its errno (a folder
    // the file would go into that could not be made or opened).
    static std::string failureText(const std::string& shown, int err);
    // Whether a text starts as failureText() words it, with the words it
    // starts with.
    static bool toldAsWrite(const std::string& text);
    static const char kCouldNotWrite[];

private:
    bool targetAccepted(bool* exists);
    bool copyTargetIn();
    bool deliverInPlace();
    // Removes the temporary file, if one was made, and forgets its name.
    void removeTemp();
    // Notes the first failure: the system's errno, or a refusal's words.
    void fail(int err);
    void fail(const char* why);
    // The stdio file over the descriptor: every write it makes, whoever
    // prints into it, passes here, so that a failed one keeps its errno.
    bool attach(int fd);
    static ssize_t writeThrough(void* self, const char* bytes, size_t length);
    static int closeThrough(void* self);

    int folder_;
    std::string name_;      // the target, links followed for a user's name
    std::string temp_;      // beside the target; empty when none was made
    int pending_ = -1;      // temp_'s slot among the files a signal removes
    Name kind_;
    Content content_;
    bool inPlace_ = false;  // a FIFO or device: written at commit
    bool replaced_ = false; // a file stood there: its mode carries over
    unsigned mode_ = 0;
    unsigned owner_ = 0, group_ = 0;
    // Closes the file whatever way the writer leaves it.
    struct Closer {
        void operator()(FileHandle* handle) const;
    };
    std::unique_ptr<FileHandle, Closer> handle_;
    int fd_ = -1;           // of handle_'s file, closed with it
    bool failed_ = false;
    std::string reason_;
};
