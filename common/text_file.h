// Text files as the host's platform writes them: lines end in CR LF on every platform, and
// readers take CR LF or LF alike.
#pragma once

#include <string>

// The whole file with every CR LF turned into LF; false when it cannot be opened or is not a
// regular file (a FIFO, a device or a folder is never opened).
bool ReadTextFile(const char *path, std::string &text);

// What became of a file write.
enum class TextFileWrite {
    Written,
    NotOpened,   // the file could not be created; nothing was written
    NotWritten,  // not written whole (a full disk); any file of that name stays as it was
};

// Writes text with every LF written as CR LF, replacing any file of that name: written whole
// to a new file beside it, then renamed into its place, so that a failed write leaves the old
// file as it was and no partial file behind. A device such as /dev/full is written where it
// stands; a FIFO, a folder or a read-only file is not opened (NotOpened).
TextFileWrite WriteTextFileReporting(const char *path, const std::string &text);

// The same, true only when the file was written whole.
inline bool WriteTextFile(const char *path, const std::string &text) {
    return WriteTextFileReporting(path, text) == TextFileWrite::Written;
}
