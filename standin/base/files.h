// Files that the user names: read whole, or checked before any work that writes them, with
// the system's own words for what is wrong ("No such file or directory", "Is a directory").
#pragma once

#include <stdexcept>
#include <string>

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file's bytes; throws FileError "PATH: reason".
std::string ReadWholeFile(const std::string &path);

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
