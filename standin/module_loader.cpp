/*
 * Opens a module with dlopen, or takes a header already in memory, and keeps a copy of its server
 * rows for lookup and activation. The LoadedModule exists before ReadTable runs, so its destructor
 * cleans up when a check fails. Activation goes through function pointers into the module, so the
 * object must outlive their use.
 */
#include "standin/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <sstream>

namespace {
// The host stops reading a table that never ends.
constexpr int MaximumRows = 4096;

std::string Hex(std::uint32_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}
}  // namespace

LoadedModule::LoadedModule(void *handle, const ModuleHeader *header)
    : handle_(handle), header_(header) {}

LoadedModule::LoadedModule(LoadedModule &&other) noexcept
    : handle_(other.handle_), started_(other.started_), header_(other.header_),
      rows_(std::move(other.rows_)) {
    // Leaves the source with nothing to shut down or close, so that each happens once, in the
    // object moved to.
    other.handle_ = nullptr;
    other.started_ = false;
}

LoadedModule::~LoadedModule() {
    // The module's own shutdown runs while its code is still mapped; a module whose startup failed
    // is closed without it.
    if (started_ && header_->shutdown) header_->shutdown();
    if (handle_) dlclose(handle_);
}

LoadedModule LoadedModule::Open(const std::string &path) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // A dlerror call also clears the pending error, so its answer is kept in a variable and
        // tested before use.
        const char *why = dlerror();
        throw LoadError("cannot open module " + path + ": " + (why ? why : "unknown error"));
    }
    auto *header = static_cast<const ModuleHeader *>(dlsym(handle, "_mod_descrip"));
    if (!header) {
        // The handle has no owner until the LoadedModule below is built.
        dlclose(handle);
        throw LoadError("module " + path + " has no _mod_descrip export");
    }
    LoadedModule module(handle, header);
    module.ReadTable();
    return module;
}

LoadedModule LoadedModule::FromHeader(const ModuleHeader *header) {
    LoadedModule module(nullptr, header);
    module.ReadTable();
    return module;
}

void LoadedModule::ReadTable() {
    if (header_->syncWord != ModuleSyncWord) {
        throw LoadError("not a module header: sync word " + Hex(header_->syncWord) +
                        ", expected " + Hex(ModuleSyncWord));
    }
    if (header_->headerVersion != ModuleHeaderVersion) {
        throw LoadError("unsupported module header version " +
                        std::to_string(header_->headerVersion));
    }
    // A missing startup function counts as a refusal, just like an answer of 0.
    if (!header_->startup || header_->startup() == 0) {
        throw LoadError("the module refused to start");
    }
    started_ = true;
    // A null className ends the table, and a null table pointer gives a module with no rows.
    for (const ServerEntry *entry = header_->servers; entry && entry->className; ++entry) {
        const int row = static_cast<int>(entry - header_->servers);
        if (row >= MaximumRows) throw LoadError("the server table does not end");
        // An incomplete row fails the whole load; skipping it would leave a null activate for
        // Activate to call.
        if (!entry->serverName || !entry->activate) {
            throw LoadError("server table row " + std::to_string(row) + " is incomplete");
        }
        rows_.push_back({row, entry->className, entry->serverName, entry->activate});
    }
}

const ServerRow *LoadedModule::Find(const std::string &className,
                                    const std::string &serverName) const {
    for (const ServerRow &row : rows_) {
        if (row.className == className && row.serverName == serverName) return &row;
    }
    return nullptr;
}

std::vector<const ServerRow *> LoadedModule::FindServer(const std::string &serverName) const {
    // Matches keep the table's order and may come from several classes; an unknown name gives an
    // empty vector.
    std::vector<const ServerRow *> found;
    for (const ServerRow &row : rows_) {
        if (row.serverName == serverName) found.push_back(&row);
    }
    return found;
}

ActivationResult LoadedModule::Activate(const ServerRow &row, HostGlobalFunc global, void *local,
                                        std::int32_t fixedVersion) const {
    // Zero stands for no fixed version and starts the offers at 3. With 2 fixed, a refusal is
    // returned as {StatusBadVersion, 2} and nothing else is tried.
    if (fixedVersion != 0) {
        return {row.activate(fixedVersion, global, local, nullptr), fixedVersion};
    }
    const std::int32_t status = row.activate(3, global, local, nullptr);
    if (status != StatusBadVersion) return {status, 3};
    return {row.activate(2, global, local, nullptr), 2};
}

std::string DefaultModulePath() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "Glimmerkit.p";
    // readlink writes no terminating NUL, so the string is built from the length. For
    // "/opt/host/tool" the last slash is at 9, and the first ten characters are kept, giving
    // "/opt/host/Glimmerkit.p".
    std::string path(self, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           "Glimmerkit.p";
}
