// A handler server as the host uses it: activated into its record of callback slots, then
// instances created, loaded, saved, copied and destroyed through those slots.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/module.h"
#include "standin/module_loader.h"

enum class HandlerClass { Shader, ImageFilter, ObjReplacement, ItemMotion };

std::optional<HandlerClass> HandlerClassNamed(const std::string &className);
// The interface class paired with a handler class ("ShaderHandler" -> "ShaderInterface").
std::string InterfaceClassOf(const std::string &handlerClass);
std::string HandlerClassOf(const std::string &interfaceClass);

struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Handler {
public:
    // Activates the row; throws HostError when the server does not answer 0.
    Handler(const LoadedModule &module, const ServerRow &row, std::int32_t fixedVersion = 0);

    HandlerClass kind() const { return kind_; }
    std::int32_t version() const { return version_; }
    const ServerRow &row() const { return row_; }

    ShaderHandler shader{};
    ImageFilterHandler filter{};
    ObjReplacementHandler replacement{};
    ItemMotionHandler motion{};

    Instance Create() const;
    void Destroy(Instance instance) const;
    void Copy(Instance from, Instance to) const;
    void Load(Instance instance, const std::vector<std::string> &records) const;
    std::vector<std::string> Save(Instance instance) const;
    std::string Description(Instance instance) const;
    const ItemId *UseItems(Instance instance) const;

private:
    // The slots every class shares, in its own record.
    template <typename Visit>
    auto Common(Visit visit) const;

    ServerRow row_;
    HandlerClass kind_;
    std::int32_t version_ = 0;
};

// An instance that is destroyed through its handler when it goes.
class OwnedInstance {
public:
    OwnedInstance(const Handler &handler, Instance instance) : handler_(handler), instance_(instance) {}
    ~OwnedInstance() { handler_.Destroy(instance_); }
    OwnedInstance(const OwnedInstance &) = delete;
    OwnedInstance &operator=(const OwnedInstance &) = delete;
    Instance get() const { return instance_; }

private:
    const Handler &handler_;
    Instance instance_;
};
