// Files named the way the module builds names, with '\' between folders, opened on this
// platform.
#pragma once

#include <cstdio>
#include <string>

// The name as this platform spells it: unchanged on Windows; elsewhere each '\' becomes '/'.
std::string NativeFileName(const char *name);

// std::fopen of the name as this platform spells it.
std::FILE *OpenNativeFile(const char *name, const char *mode);
