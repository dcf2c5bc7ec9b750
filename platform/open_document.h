// The module's one platform call: open a document in the desktop's browser.
#pragma once

// Opens the document at path with the desktop's default program; true when that worked.
// Windows: the shell's default action (a result above 32). Elsewhere: "xdg-open", found on
// PATH and started directly with the path as its only argument (no shell interprets any
// character of it), each '\' of the path turned into '/'; true when it starts and exits with
// status 0.
bool OpenDocument(const char *path);
