// The session both front ends work in: glimmerhost's commands and the studio open the module
// and the scene here, so that one host with one set of rules answers them both. The rest of
// this room builds on it: servers by name, the filter stack, the frame pipeline, commands and
// panels on the scene's tools, and what a tool wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/base/user_error.h"
#include "standin/module/handler.h"
#include "standin/module/module_loader.h"
#include "standin/services/host_session.h"

// What the user chose for the session, on the command line or when the studio started.
struct SessionOptions {
    std::string modulePath;
    int activationVersion = 0;  // 0: offer 3, then 2
    std::vector<std::string> without;
    std::vector<std::string> choose;  // "File Request" answers, in order
};

// Warnings for the user, in the order they arose; each front end shows them its own way.
using Notes = std::vector<std::string>;

// The module the options name, loaded: --module, or Glimmerkit.p beside glimmerhost. A file
// named without a folder is the one in the working folder, as people mean it (the system would
// search its library folders for it instead).
LoadedModule OpenModule(const SessionOptions &options);

// Loads the module and the scene ("" for the empty scene), checks that every server the scene
// names is of its kind, withdraws the services named and answers file requests with the
// choices. The scene's tools given by their panels' labels take the records those settings
// make; the warnings for records read only partly go to notes.
HostSession OpenSession(const SessionOptions &options, const std::string &scenePath, Notes &notes);

// OpenSession over a scene already read, on a fresh copy of the module (OpenFreshModule): its
// work gives what a new glimmerhost process gives, random draws included, whatever other
// sessions of this process have drawn.
HostSession OpenFreshSession(const SessionOptions &options, Scene scene, Notes &notes);

// The records a tool takes (HostSession::RecordsWithSettings), its warning added to notes.
std::vector<std::string> ToolRecordsOf(HostSession &session, HandlerClass handlerClass,
                                       const ServerUse &use, Notes &notes);

// A note when frame lies outside the scene's frames, so that the user is told rather than shown
// a still scene without a word; "" inside.
std::string FrameOutsideScene(const Scene &scene, std::int32_t frame);
