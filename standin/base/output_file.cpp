#include "standin/base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "standin/base/files.h"
#include "standin/base/stop_signals.h"

namespace {
// The permissions of a new file: those of the file it replaces, else what the umask leaves.
mode_t NewFileMode(const std::string &target) {
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        return status.st_mode & 07777;
    }
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Puts the complete file temporary in target's place. Where target is a regular file already,
// the two are swapped in one step and the old one removed: renaming over a file makes ext4
// start writing the new one's pages out there and then, tens of milliseconds for a large
// frame, which the swap leaves to the usual background writeback. Anything else is a plain
// rename.
bool ReplaceFile(const std::string &temporary, const std::string &target) {
#if defined(RENAME_EXCHANGE)
    struct stat status {};
    if (lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        unlink(temporary.c_str());  // the old file, now under the temporary name
        return true;
    }
#endif
    return std::rename(temporary.c_str(), target.c_str()) == 0;
}
}  // namespace

OutputFile::OutputFile(const std::string &path) : path_(path), target_(WrittenFile(path)) {
    if (target_.empty()) {
        throw FileError("cannot write " + path +
                        ": it is a symbolic link to a missing file or folder");
    }
    // A FIFO or a device takes the bytes as they come: nothing is put in its place.
    struct stat status {};
    if (stat(target_.c_str(), &status) == 0 &&
        (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
        const int descriptor = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        stream_ = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
        if (!stream_) {
            const int error = errno;
            if (descriptor >= 0) close(descriptor);
            throw FileError("cannot write " + path + ": " + std::strerror(error));
        }
        return;
    }
    // A new file of a name no one else has: mkstemp creates it with O_CREAT | O_EXCL, so a
    // file or link planted under that name is never written through.
    std::string name = target_ + ".part-XXXXXX";
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        throw FileError("cannot write " + path + ": " + std::strerror(errno));
    }
    temporary_ = name;
    signalSlot_ = RemoveOnStop(temporary_);
    stream_ = fdopen(descriptor, "wb");
    if (!stream_ || fchmod(descriptor, NewFileMode(target_)) != 0) {
        const int error = errno;
        if (!stream_) close(descriptor);
        Discard();
        throw FileError("cannot write " + path + ": " + std::strerror(error));
    }
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Restart() {
    // Bytes handed to a FIFO or a device cannot be taken back.
    return stream_ && !temporary_.empty() && std::fflush(stream_) == 0 &&
           ftruncate(fileno(stream_), 0) == 0 && std::fseek(stream_, 0, SEEK_SET) == 0;
}

void OutputFile::Commit(bool written) {
    if (stream_) written = std::fclose(stream_) == 0 && written;
    stream_ = nullptr;
    if (temporary_.empty()) {
        if (!written) throw FileError("cannot write " + path_);
        return;
    }
    if (!written || !ReplaceFile(temporary_, target_)) {
        Discard();
        throw FileError("cannot write " + path_);
    }
    KeepOnStop(signalSlot_);
    signalSlot_ = -1;
    temporary_.clear();
}

void OutputFile::Discard() noexcept {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    KeepOnStop(signalSlot_);
    signalSlot_ = -1;
}
