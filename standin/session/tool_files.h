// What a tool did with files, and whether it failed: the files it wrote, the file requests it
// made, and the one rule both front ends apply to call a tool's work failed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/base/folder_watch.h"
#include "standin/services/host_session.h"

// The tool itself reported failure; thrown after its report is given: exit status 3.
struct ToolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
constexpr int ToolFailureStatus = 3;

// The files a tool may write while a command runs, watched from before it runs: those named
// like the --choose answers or the scene's file, in their folders, whatever the extension.
// Afterwards, the files it wrote, and what the host can tell where the tool says nothing: a file
// request answered for writing (any but a
// '<' request, which asks for a file to read) after which no file was written.
class ToolFiles {
public:
    explicit ToolFiles(const HostSession &session);
    // The tool has run: the files it wrote are taken now, before the command writes its own.
    void ToolDone() { written_ = watch_.Written(); }

    // {"requests": [{"title", "answer"} ...], "written": [paths]}; a cancelled request's
    // answer is null.
    nlohmann::json Report(const HostContext &host) const;
    // What the host saw of a tool whose file work came to nothing ("the file request
    // answered x.ltr; no file was written"), or "" when the tool wrote a file or was asked
    // for none.
    std::string NothingWritten(const HostContext &host) const;
    // For a tool that writes beside the scene's file and wrote nothing: "no file was written
    // beside the scene's file F", or that the scene names none; "" when a file was written.
    std::string BesideSceneFile(const HostContext &host) const;

private:
    FolderWatch watch_;
    std::vector<std::string> written_;
};

// Why the tool's work failed, as one line naming what the host saw of the files, or "" when it
// did not: it ended with a nonzero status or said it failed (an error message, or "Could not
// open file." / "Could not write file."), or its file work came to nothing
// (ToolFiles::NothingWritten).
std::string ToolFailureText(const std::string &server, std::int32_t status, const HostContext &host,
                            const ToolFiles *files = nullptr);
// Throws that failure as ToolFailure.
void RequireToolSuccess(const std::string &server, std::int32_t status, const HostContext &host,
                        const ToolFiles *files = nullptr);

// What "Info Messages" showed: kind and lines each.
nlohmann::json MessagesJson(const HostContext &host);
