// File names derived from other file names.
#pragma once

#include <string>

// The name up to and including its last '.', at most its first 255 characters, followed by
// extension ("canyon.lws", "scr" -> "canyon.scr"). A name without a dot gets "." and the
// extension after the whole name (at most 255 characters of it); an empty name gives "".
std::string NameWithExtension(const char *name, const char *extension);
