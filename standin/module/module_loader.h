// Loads a module the way the host does: open the file, find _mod_descrip, check the header,
// call startup, read the server table and activate servers by class and name.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/module.h"
#include "standin/base/user_error.h"

struct LoadError : UserError {
    using UserError::UserError;
};

struct ServerRow {
    int row;
    std::string className;
    std::string serverName;
    ActivateFunc activate;
};

struct ActivationResult {
    std::int32_t status;   // the server's answer to the last version offered
    std::int32_t version;  // the version offered last (the one taken when status is 0)
};

class LoadedModule {
public:
    // dlopen the file; throws LoadError naming the problem.
    static LoadedModule Open(const std::string &path);
    // A module already linked into this program.
    static LoadedModule FromHeader(const ModuleHeader *header);

    LoadedModule(LoadedModule &&other) noexcept;
    LoadedModule &operator=(LoadedModule &&) = delete;
    LoadedModule(const LoadedModule &) = delete;
    ~LoadedModule();

    const ModuleHeader &header() const { return *header_; }
    const std::vector<ServerRow> &rows() const { return rows_; }

    // The row of the class and server, or null.
    const ServerRow *Find(const std::string &className, const std::string &serverName) const;
    // Every row of a server name.
    std::vector<const ServerRow *> FindServer(const std::string &serverName) const;

    // Offers version 3 and then, when the server answers 1, version 2; with a fixed version
    // (non-zero) offers exactly that one.
    ActivationResult Activate(const ServerRow &row, HostGlobalFunc global, void *local,
                              std::int32_t fixedVersion = 0) const;

private:
    LoadedModule(void *handle, const ModuleHeader *header);
    void ReadTable();

    void *handle_ = nullptr;
    bool started_ = false;
    const ModuleHeader *header_ = nullptr;
    std::vector<ServerRow> rows_;
};

// The default module file: Glimmerkit.p beside the running program.
std::string DefaultModulePath();
