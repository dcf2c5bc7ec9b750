/*
 * Opens, reads and checks files by path through POSIX calls. The ReadWholeFile functions build a
 * RegularFile, whose constructor settles type and size from the open descriptor, and ReadAll then
 * takes the bytes through ReadAt or, when the size is zero, through a plain read loop. Failures on
 * that route are thrown as FileError, while the functions that judge an output path return a
 * reason as text, empty for no objection, after resolving links through WrittenFile. WorkingFolder
 * changes a setting of the whole process, so nested objects must end in the reverse order of their
 * creation.
 */
#include "standin/base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
std::string Reason(int error) { return std::strerror(error); }

}  // namespace

bool HasControlCharacter(const std::string &text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // count as below 0x20.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string LowerExtension(const std::string &path) {
    // Looking for either character finds whichever comes last, so "a.b/c" stops at the slash and
    // has no extension.
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] == '/') return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string ToolFileName(const std::string &name, const std::string &folder) {
    std::string native = name;
    std::replace(native.begin(), native.end(), '\\', '/');
    if (native.empty() || native[0] == '/') return native;
    return folder + native;
}

WorkingFolder::WorkingFolder(const std::string &folder) {
    if (folder.empty()) return;
    previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The folder is entered only once the way back is open. If chdir fails, previous_ goes back to
    // -1, which tells the destructor that there is nothing to undo.
    if (previous_ >= 0 && chdir(folder.c_str()) != 0) {
        close(previous_);
        previous_ = -1;
    }
}

WorkingFolder::~WorkingFolder() {
    if (previous_ < 0) return;
    // Going back by descriptor works even if the previous directory was renamed meanwhile. A
    // failure is printed because a destructor must not throw.
    if (fchdir(previous_) != 0) std::perror("glimmerhost: cannot return to the working directory");
    close(previous_);
}

RegularFile::RegularFile(const std::string &path) : path_(path) {
    // Without blocking: opening a FIFO with no writer would otherwise wait for one.
    descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0) throw FileError(path + ": " + Reason(errno));
    struct stat status {};
    // Closes by hand, since the destructor does not run for an object whose constructor throws.
    // Callers build the reason first, so close cannot overwrite the errno it comes from.
    const auto refuse = [&](const std::string &why, FileProblem problem) {
        close(descriptor_);
        throw FileError(path + ": " + why, problem);
    };
    // Asks the descriptor, not the path, so the file checked is the one read later even if the
    // name is replaced in between.
    if (fstat(descriptor_, &status) != 0) refuse(Reason(errno), FileProblem::Open);
    if (S_ISDIR(status.st_mode)) refuse(Reason(EISDIR), FileProblem::Folder);
    if (!S_ISREG(status.st_mode)) refuse("not a regular file", FileProblem::NotRegular);
    size_ = static_cast<std::uint64_t>(status.st_size);
    if (size_ > MaximumInputFileBytes) {
        refuse("the file is larger than 1 GiB", FileProblem::TooLarge);
    }
}

RegularFile::~RegularFile() { close(descriptor_); }

bool RegularFile::ReadAt(std::uint64_t offset, std::size_t count, void *out) const {
    // Subtracting avoids the overflow that offset + count could have. With size_ 10, offset 8 and
    // count 3, 3 > 2 is refused; the first test keeps the subtraction from wrapping.
    if (offset > size_ || count > size_ - offset) return false;
    auto *bytes = static_cast<char *>(out);
    while (count > 0) {
        // May deliver fewer bytes than asked, so the loop moves on by what came. pread leaves the
        // descriptor's own position alone.
        const ssize_t got = pread(descriptor_, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file shrank since it was opened
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string RegularFile::ReadAll() const {
    if (size_ > 0) {
        std::string bytes(size_, '\0');
        if (!ReadAt(0, bytes.size(), bytes.data())) {
            throw FileError(path_ + ": cannot read the whole file", FileProblem::Read);
        }
        return bytes;
    }
    // No size told: read to the end, within the largest size taken.
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(descriptor_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw FileError(path_ + ": " + Reason(errno), FileProblem::Read);
        if (got == 0) return bytes;
        // Tested before appending, so the string never grows past the limit even if the source
        // goes on without end.
        if (bytes.size() + static_cast<std::size_t>(got) > MaximumInputFileBytes) {
            throw FileError(path_ + ": the file is larger than 1 GiB", FileProblem::TooLarge);
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string ReadWholeFile(const std::string &path) { return RegularFile(path).ReadAll(); }

std::string ReadWholeFile(const std::string &path, const std::string &namedAt) {
    try {
        return ReadWholeFile(path);
    } catch (const FileError &e) {
        // Passes the problem kind on, so a caller can still tell a folder from a failed read after
        // the message is rewritten.
        throw FileError(namedAt + ": " + e.what(), e.problem);
    }
}

std::string NotARegularFile(const std::string &path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return "";
    return S_ISDIR(status.st_mode) ? Reason(EISDIR) : "not a regular file";
}

std::string WrittenFile(const std::string &path) {
    struct stat status {};
    // lstat looks at the link itself. A name with nothing there yet comes back unchanged, which
    // lets a new file pass as an output.
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    // Given a null buffer, realpath allocates the result with malloc, hence std::free. It returns
    // null when the target cannot be resolved.
    std::unique_ptr<char, void (*)(void *)> resolved(realpath(path.c_str(), nullptr), std::free);
    return resolved ? resolved.get() : "";
}

std::string OutputProblem(const std::string &path) {
    if (path.empty() || path.back() == '/') return Reason(EISDIR);
    // A symbolic link writes the file it points to: that file's folder must take it.
    const std::string written = WrittenFile(path);
    if (written.empty()) return "it is a symbolic link to a missing file or folder";
    // The resolved path holds no links, so the second call gets it back unchanged from WrittenFile
    // and goes on to the checks below.
    if (written != path) return OutputProblem(written);
    struct stat status {};
    const std::string parent = FolderOf(path);
    const std::string folder = parent.empty() ? "." : parent;
    if (stat(folder.c_str(), &status) != 0) return Reason(errno);
    if (!S_ISDIR(status.st_mode)) return Reason(ENOTDIR);
    // Creating an entry in a folder takes both write and search permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0) return Reason(errno);
    if (stat(path.c_str(), &status) != 0) return "";
    if (S_ISDIR(status.st_mode)) return Reason(EISDIR);
    // For root, access would grant writing to a file of mode 0444, so the permission bits are
    // tested separately.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Reason(EACCES);
    if (access(path.c_str(), W_OK) != 0) return Reason(errno);
    return "";
}

std::string NonRegularOutput(const std::string &path) {
    const std::string written = WrittenFile(path);
    struct stat status {};
    if (!written.empty() && stat(written.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode)) {
        if (S_ISFIFO(status.st_mode)) return "it is a FIFO, not a regular file";
        if (S_ISSOCK(status.st_mode)) return "it is a socket, not a regular file";
        return "it is a device, not a regular file";
    }
    // The folder as the system resolves it, so that no link or ".." hides where it lies.
    const std::string parent = FolderOf(written.empty() ? path : written);
    std::unique_ptr<char, void (*)(void *)> folder(
        realpath(parent.empty() ? "." : parent.c_str(), nullptr), std::free);
    if (!folder) return "";
    const std::string resolved = folder.get();
    for (const char *system : {"/dev", "/proc", "/sys"}) {
        const std::string root = system;
        // The added slash keeps a folder such as "/device" from matching "/dev", while "/dev/shm"
        // does match; the equality covers the root itself.
        if (resolved == root || resolved.rfind(root + "/", 0) == 0) {
            return "its folder " + root + " holds the system's " +
                   (root == "/dev" ? "devices" : "process and kernel files") + ", not pictures";
        }
    }
    return "";
}
