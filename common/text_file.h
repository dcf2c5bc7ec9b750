// Text files as the host's platform writes them: lines end in CR LF on every platform, and
// readers take CR LF or LF alike.
#pragma once

#include <string>

// The whole file with every CR LF turned into LF; false when it cannot be opened.
bool ReadTextFile(const char *path, std::string &text);

// What became of a file write.
enum class TextFileWrite {
    Written,
    NotOpened,   // the file could not be created; nothing was written
    NotWritten,  // created, but not written whole (a full disk); the partial file is removed
};

// Writes text with every LF written as CR LF, replacing any file of that name. A file that
// could not be written whole is not left behind (a device such as /dev/full is never removed).
TextFileWrite WriteTextFileReporting(const char *path, const std::string &text);

// The same, true only when the file was written whole.
inline bool WriteTextFile(const char *path, const std::string &text) {
    return WriteTextFileReporting(path, text) == TextFileWrite::Written;
}
