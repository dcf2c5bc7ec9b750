/*
 * Hands a document to the desktop and reports whether that worked; outside Windows the call blocks
 * until the spawned xdg-open exits.
 */
#include "platform/open_document.h"

#ifdef _WIN32
// clang-format off
// The shell's header needs the Windows one first.
#include <windows.h>
#include <shellapi.h>
// clang-format on

bool OpenDocument(const char *path) {
    if (!path) return false;
    const HINSTANCE result = ShellExecuteA(nullptr, nullptr, path, nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

#else
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "platform/native_file.h"

extern char **environ;

bool OpenDocument(const char *path) {
    if (!path) return false;
    // The module names the document with '\' between folders.
    std::string native = NativeFileName(path);
    // argv takes pointers to non-const characters, so both strings sit in writable buffers.
    char program[] = "xdg-open";
    char *const argv[] = {program, native.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    pid_t waited;
    // A signal can interrupt the wait before the child ends; retrying still collects its exit
    // status.
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif
