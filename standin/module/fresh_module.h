// A module loaded afresh beside the one already loaded: its own module-wide state (random
// generators, lists, panel records) as a new process starts with it. Work that must give what
// a fresh `glimmerhost` run gives (the studio's previews) runs on one.
#pragma once

#include <string>

#include "standin/module/module_loader.h"

// Loads a private copy of the module file at path. The system hands out the module it has
// already loaded for the same file, so the copy is made in a folder of its own; the copy and
// its folder are removed once it is loaded. Throws LoadError naming the problem.
LoadedModule OpenFreshModule(const std::string &path);
