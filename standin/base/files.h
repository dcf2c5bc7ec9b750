// Files that the user names: read whole, or checked before any work that writes them, with
// the system's own words for what is wrong ("No such file or directory", "Is a directory").
// Every named file the host reads is opened here, as a RegularFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// What is wrong with a file named for reading.
enum class FileProblem { Open, Folder, NotRegular, TooLarge, Read };

struct FileError : std::runtime_error {
    explicit FileError(const std::string &message, FileProblem kind = FileProblem::Open)
        : std::runtime_error(message), problem(kind) {}
    FileProblem problem;
};

// Files larger than this are refused before they are read.
constexpr std::uint64_t MaximumInputFileBytes = std::uint64_t(1) << 30;

// A named file open for reading. Anything but a regular file is refused before a byte is read:
// a FIFO or a terminal would block or go on without end, a device such as /dev/zero never
// ends. Reads are bounded by the size the file had when it was opened.
class RegularFile {
public:
    // Opens path without blocking and checks it. Throws FileError "PATH: reason": the system's
    // reason when it cannot be opened, "Is a directory" (Folder), "not a regular file",
    // "the file is larger than 1 GiB".
    explicit RegularFile(const std::string &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    const std::string &path() const { return path_; }
    std::uint64_t size() const { return size_; }

    // Exactly count bytes from offset into out; false when the file does not hold them all or
    // cannot be read.
    bool ReadAt(std::uint64_t offset, std::size_t count, void *out) const;
    // The whole file; throws FileError (Read) when it cannot be read. A file that tells no
    // size (the system's /proc files) is read to its end, up to the largest size taken.
    std::string ReadAll() const;

private:
    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

// The file's bytes; throws FileError "PATH: reason".
std::string ReadWholeFile(const std::string &path);
// The same for a file named at a place, such as "scene.json: objects[2].mesh.file"; its
// errors read "PLACE: PATH: reason".
std::string ReadWholeFile(const std::string &path, const std::string &namedAt);

// Why what stands under path is no regular file ("not a regular file", "Is a directory"), a
// symbolic link followed; "" when it is one or nothing is there. Nothing is opened.
std::string NotARegularFile(const std::string &path);

// Whether text holds a control character (below U+0020, or DEL): no name a person types does,
// and a NUL would end a name where the system reads it.
bool HasControlCharacter(const std::string &text);

// A file name's extension in lower case, without its dot ("png" for "a/B.PNG"); "" for none.
std::string LowerExtension(const std::string &path);

// The folder part of a path with its '/' ("examples/" for "examples/a.json"), "" for a bare
// name.
std::string FolderOf(const std::string &path);

// A file name a tool built, as this host opens it: each '\' between folders becomes '/', and
// a relative name is taken from the folder given (the scene file's), as mesh files are.
std::string ToolFileName(const std::string &name, const std::string &folder);

// While it lives the working directory is the folder ("" leaves it as it is), so that a tool
// that opens a relative name itself finds it there, as in ToolFileName.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string &folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
    int previous_ = -1;  // the previous working directory, open
};

// The file a name writes to: the end of a chain of symbolic links, or the name itself; "" for
// a link to a missing file or folder.
std::string WrittenFile(const std::string &path);

// Why a file of that name could not be written now, or "" when it can: its folder must exist
// and take new files, and a file already there must not be read-only (even for root, as other
// image tools refuse it too). A symbolic link is followed to the file it points to.
std::string OutputProblem(const std::string &path);

// Why writing that name would write something other than a plain file in a plain folder, or ""
// when it would not: the file (a symbolic link followed) is a FIFO, a device or a socket, or
// its folder lies among the system's devices or processes (/dev, /proc, /sys), where
// /dev/stdout.png would become a file of its own. Such outputs are written only when the user
// insists.
std::string NonRegularOutput(const std::string &path);
