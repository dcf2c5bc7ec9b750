#include "standin/session/tool_files.h"

#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/panels/panel_json.h"

namespace {
// The files a tool of the session may write are named like the answers it may be given or
// like the scene's file (the VistaPro tools write NAME.mot and NAME.scr beside them).
std::vector<std::string> ToolFileNames(const HostSession &session) {
    const HostContext &host = session.host();
    std::vector<std::string> names = host.fileChoices;
    const std::string sceneFile = SceneFileForTools(host.scene);
    if (!sceneFile.empty()) names.push_back(sceneFile);
    return names;
}

// A file name as JSON: as it stands when it is UTF-8, else byte for byte as records print.
nlohmann::json FileNameJson(const std::string &name) {
    try {
        nlohmann::json(name).dump();  // refuses text that is not UTF-8
        return name;
    } catch (const nlohmann::json::exception &) {
        return BytesAsText(name);
    }
}
}  // namespace

ToolFiles::ToolFiles(const HostSession &session) : watch_(ToolFileNames(session)) {}

nlohmann::json ToolFiles::Report(const HostContext &host) const {
    nlohmann::json requests = nlohmann::json::array();
    for (const FileRequestRecord &request : host.fileRequests) {
        requests.push_back({{"title", BytesAsText(request.title)},
                            {"answer", request.answered ? FileNameJson(request.answer)
                                                        : nlohmann::json(nullptr)}});
    }
    nlohmann::json written = nlohmann::json::array();
    for (const std::string &path : written_) written.push_back(FileNameJson(path));
    return {{"requests", requests}, {"written", written}};
}

std::string ToolFiles::NothingWritten(const HostContext &host) const {
    if (!written_.empty()) return "";
    std::string answered;
    for (const FileRequestRecord &request : host.fileRequests) {
        if (request.answered && !request.ForReading()) {
            answered += (answered.empty() ? "" : ", ") + request.answer;
        }
    }
    if (answered.empty()) return "";
    return "the file request answered " + answered + "; no file was written";
}

std::string ToolFiles::BesideSceneFile(const HostContext &host) const {
    if (!written_.empty()) return "";
    const std::string sceneFile = SceneFileForTools(host.scene);
    if (sceneFile.empty()) return "the scene names no \"file\" for the tool to write beside";
    return "no file was written beside the scene's file " + sceneFile;
}

std::string ToolFailureText(const std::string &server, std::int32_t status, const HostContext &host,
                            const ToolFiles *files) {
    const std::string nothing = files ? files->NothingWritten(host) : "";
    if (status != 0) {
        return server + " ended with status " + std::to_string(status) +
               (nothing.empty() ? "" : "; " + nothing);
    }
    // A file to read that is not there: the tool goes on as it does (with its defaults).
    for (const FileRequestRecord &request : host.fileRequests) {
        if (request.missing) {
            return server + ": the file request answered " + request.answer +
                   ", which does not exist";
        }
    }
    for (const HostMessage &m : host.messages) {
        const std::string first = m.lines.empty() ? "" : m.lines.front();
        const bool fileFailure = first.rfind("Could not ", 0) == 0;
        if (m.kind != "error" && !fileFailure) continue;
        // A file the tool could not write, named as far as the host can see it.
        std::string note = nothing;
        if (note.empty() && fileFailure && files) note = files->BesideSceneFile(host);
        return server + " reported: " + first + (note.empty() ? "" : " (" + note + ")");
    }
    return nothing.empty() ? "" : server + ": " + nothing;
}

void RequireToolSuccess(const std::string &server, std::int32_t status, const HostContext &host,
                        const ToolFiles *files) {
    for (const FileRequestRecord &request : host.fileRequests) {
        if (!request.refusal.empty()) {
            throw HostError(server +
                            "'s file request was answered as cancelled: " + request.refusal);
        }
    }
    const std::string failure = ToolFailureText(server, status, host, files);
    if (!failure.empty()) throw ToolFailure(failure);
}

nlohmann::json MessagesJson(const HostContext &host) {
    nlohmann::json messages = nlohmann::json::array();
    for (const HostMessage &m : host.messages) {
        messages.push_back({{"kind", m.kind}, {"lines", RecordsJson(m.lines)}});
    }
    return messages;
}
