#include "standin/base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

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

// Six letters or digits, at random, for a temporary file's name.
std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string suffix(6, ' ');
    for (char &c : suffix) c = letters[pick(random)];
    return suffix;
}

// Creates target.part-XXXXXX, a new file that no other file or link stands for (O_EXCL), and
// sets name and slot. The name is registered for removal on a stop before the file is
// created, so that a stop in between never leaves it behind. Returns the descriptor, or -1
// with errno set.
int CreateTemporary(const std::string &target, std::string &name, int &slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".part-" + RandomSuffix();
        struct stat status {};
        if (lstat(name.c_str(), &status) == 0) continue;  // taken: never registered
        slot = RemoveOnStop(name);
        const int descriptor = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) return descriptor;
        const int error = errno;
        KeepOnStop(slot);
        slot = -1;
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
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
    // A new file of a name no one else has, so a file or link planted under that name is
    // never written through.
    std::string name;
    const int descriptor = CreateTemporary(target_, name, signalSlot_);
    if (descriptor < 0) {
        throw FileError("cannot write " + path + ": " + std::strerror(errno));
    }
    temporary_ = name;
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
