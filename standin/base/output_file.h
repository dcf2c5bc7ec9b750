// Files written whole or not at all: written under a new name beside the target and put in its
// place once complete; removed when the run fails, is abandoned, or is stopped by SIGINT,
// SIGTERM or SIGHUP.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    // Creates the temporary file, a new one that no other file or link stands for, beside the
    // file that path names (a symbolic link is followed: the file it points to is written, as
    // other image tools do). A FIFO or a device is written into directly instead, and nothing
    // is put in its place. Throws FileError "cannot write PATH: reason".
    explicit OutputFile(const std::string &path);
    ~OutputFile();  // removes the temporary file unless it was put in place
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() const { return stream_; }
    // Empties the temporary file, to write it again from the start. False when it cannot.
    bool Restart();
    // Closes the temporary file and, when written is true and it closes cleanly, puts it in
    // the target's place. Otherwise removes it and throws FileError.
    void Commit(bool written);
    // Closes and removes the temporary file.
    void Discard() noexcept;

private:
    std::string path_, target_, temporary_;
    std::FILE *stream_ = nullptr;
    int signalSlot_ = -1;  // the temporary file's entry among those removed on a signal
};
