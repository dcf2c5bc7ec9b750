// Text files as the host's platform writes them: lines end in CR LF on every platform, and
// readers take CR LF or LF alike.
#pragma once

#include <string>

// The whole file with every CR LF turned into LF; false when it cannot be opened.
bool ReadTextFile(const char *path, std::string &text);

// Writes text with every LF written as CR LF, replacing any file of that name; false when the
// file cannot be created or written, and then no partly written file is left.
bool WriteTextFile(const char *path, const std::string &text);
