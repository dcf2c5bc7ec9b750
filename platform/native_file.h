// Files named the way the module builds names, with '\' between folders, opened on this
// platform.
#pragma once

#include <cstdio>
#include <string>

// The name as this platform spells it: unchanged on Windows; elsewhere each '\' becomes '/'.
std::string NativeFileName(const char *name);

// std::fopen of the name as this platform spells it.
std::FILE *OpenNativeFile(const char *name, const char *mode);

// Whether the named file opens for reading. A FIFO is not opened, since opening it waits for
// a writer: it counts as opening, and the program that reads it is the one to refuse it.
bool NativeFileOpens(const char *name);
