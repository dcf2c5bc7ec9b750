/*
 * Turns a module file, or a header already in memory, into a table of servers that can be
 * activated. Open and FromHeader both build a LoadedModule first and then run ReadTable, which
 * checks the header, starts the module and copies its rows. An exception from ReadTable therefore
 * unwinds through the destructor, which undoes as much as was done. Find and FindServer search the
 * copied rows, and Activate takes one of them to call the module.
 */
#include "standin/module/module_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "standin/base/files.h"
#endif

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

// The platform's library calls: open a module file, find a symbol in it, close it.
#ifdef _WIN32
void *OpenLibrary(const std::string &path) { return LoadLibraryA(path.c_str()); }

const void *FindSymbol(void *handle, const char *name) {
    return reinterpret_cast<const void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

std::string LastLibraryError() { return "error " + std::to_string(GetLastError()); }
#else
// RTLD_NOW makes an unresolved function fail here, not at its first call. RTLD_LOCAL keeps the
// module's symbols from resolving those of libraries loaded later.
void *OpenLibrary(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

const void *FindSymbol(void *handle, const char *name) { return dlsym(handle, name); }

void CloseLibrary(void *handle) { dlclose(handle); }

std::string LastLibraryError() {
    // dlerror answers null when no error is pending, and a std::string cannot be built from null.
    const char *why = dlerror();
    return why ? why : "unknown error";
}
#endif
}  // namespace

LoadedModule::LoadedModule(void *handle, const ModuleHeader *header)
    : handle_(handle), header_(header) {}

LoadedModule::LoadedModule(LoadedModule &&other) noexcept
    : handle_(other.handle_),
      started_(other.started_),
      header_(other.header_),
      rows_(std::move(other.rows_)) {
    // The object moved from must neither shut the module down nor close the library, since both
    // duties now belong to this one. Its header_ stays set but is not read by its destructor once
    // started_ is false.
    other.handle_ = nullptr;
    other.started_ = false;
}

LoadedModule::~LoadedModule() {
    // Shutdown comes before the close because its code, and the header itself, may lie in the
    // library being unloaded.
    if (started_ && header_->shutdown) header_->shutdown();
    if (handle_) CloseLibrary(handle_);
}

LoadedModule LoadedModule::Open(const std::string &path) {
#ifndef _WIN32
    // The library loader would wait on a FIFO and read a device without end: only a regular
    // file is handed to it.
    try {
        const RegularFile checked(path);
    } catch (const FileError &e) {
        throw LoadError(std::string("cannot open module ") + e.what());
    }
#endif
    void *handle = OpenLibrary(path);
    if (!handle) throw LoadError("cannot open module " + path + ": " + LastLibraryError());
    auto *header = static_cast<const ModuleHeader *>(FindSymbol(handle, "_mod_descrip"));
    if (!header) {
        // No LoadedModule owns the handle yet, so this path closes it itself.
        CloseLibrary(handle);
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
    // The sync word is checked before any other field is used, as a wrong one means the rest
    // cannot be read as a header.
    if (header_->syncWord != ModuleSyncWord) {
        throw LoadError("not a module header: sync word " + Hex(header_->syncWord) + ", expected " +
                        Hex(ModuleSyncWord));
    }
    if (header_->headerVersion != ModuleHeaderVersion) {
        throw LoadError("unsupported module header version " +
                        std::to_string(header_->headerVersion));
    }
    if (!header_->startup || header_->startup() == 0) {
        throw LoadError("the module refused to start");
    }
    // Set before the rows are read, so that a bad row still leads to shutdown, while a module that
    // refused to start gets none.
    started_ = true;
    for (const ServerEntry *entry = header_->servers; entry && entry->className; ++entry) {
        const int row = static_cast<int>(entry - header_->servers);
        // Rows 0 to 4095 are accepted; a named row at index 4096 ends the load with an error.
        if (row >= MaximumRows) throw LoadError("the server table does not end");
        if (!entry->serverName || !entry->activate) {
            throw LoadError("server table row " + std::to_string(row) + " is incomplete");
        }
        rows_.push_back({row, entry->className, entry->serverName, entry->activate});
    }
}

const ServerRow *LoadedModule::Find(const std::string &className,
                                    const std::string &serverName) const {
    for (const ServerRow &row : rows_) {
        // The first match in table order wins. The pointer is into rows_ and lives no longer than
        // the module.
        if (row.className == className && row.serverName == serverName) return &row;
    }
    return nullptr;
}

std::vector<const ServerRow *> LoadedModule::FindServer(const std::string &serverName) const {
    std::vector<const ServerRow *> found;
    for (const ServerRow &row : rows_) {
        if (row.serverName == serverName) found.push_back(&row);
    }
    return found;
}

ActivationResult LoadedModule::Activate(const ServerRow &row, HostGlobalFunc global, void *local,
                                        std::int32_t fixedVersion) const {
    if (fixedVersion != 0) {
        return {row.activate(fixedVersion, global, local, nullptr), fixedVersion};
    }
    const std::int32_t status = row.activate(3, global, local, nullptr);
    // Just a version refusal leads to a second offer; another failure is returned as it is, with
    // version 3. A server that refuses 3 and answers 0 to 2 gives {0, 2}.
    if (status != StatusBadVersion) return {status, 3};
    return {row.activate(2, global, local, nullptr), 2};
}

std::string DefaultModulePath() {
#ifdef _WIN32
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    // A length equal to the buffer size means the path was cut off, so the bare file name is used
    // instead.
    if (length == 0 || length >= sizeof self) return "Glimmerkit.p";
    std::string path(self, length);
    const std::size_t slash = path.find_last_of("\\/");
#else
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "Glimmerkit.p";
    std::string path(self, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
#endif
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           "Glimmerkit.p";
}
