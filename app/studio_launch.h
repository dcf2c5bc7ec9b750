// glimmerhost studio's run. The web server and the libraries it needs live in a program of
// their own, glimmerhost-studio beside glimmerhost (the same commands, with the server): loading
// them takes longer than many a command's whole work, so glimmerhost hands the studio command
// over to it, and every other command starts without them.
#pragma once

#include <string>

#include "standin/session/session.h"

// Serves the scene's studio page on 127.0.0.1 at port (0: a free one, printed) until Ctrl-C
// or SIGTERM. In glimmerhost, replaces the process with glimmerhost-studio run on the same
// command line; throws when it cannot.
void RunStudio(const SessionOptions &options, const std::string &scene, int port);
