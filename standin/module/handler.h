// A handler server as the host uses it: activated into its record of callback slots, then
// instances created, loaded, saved, copied and destroyed through those slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/module.h"
#include "standin/base/user_error.h"
#include "standin/module/module_loader.h"

enum class HandlerClass { Shader, ImageFilter, ObjReplacement, ItemMotion };

// Each handler class named once: its name in the module's server table and what people call
// its servers. The rows follow the enum's order, as the check below makes sure.
struct HandlerClassName {
    HandlerClass kind;
    const char *name;
    const char *servers;
};
inline constexpr HandlerClassName HandlerClassNames[] = {
    {HandlerClass::Shader, "ShaderHandler", "shader"},
    {HandlerClass::ImageFilter, "ImageFilterHandler", "image filter"},
    {HandlerClass::ObjReplacement, "ObjReplacementHandler", "object replacement handler"},
    {HandlerClass::ItemMotion, "ItemMotionHandler", "item motion handler"},
};
constexpr bool HandlerClassNamesInOrder() {
    for (std::size_t i = 0; i < std::size(HandlerClassNames); ++i) {
        if (static_cast<std::size_t>(HandlerClassNames[i].kind) != i) return false;
    }
    return std::size(HandlerClassNames) == static_cast<std::size_t>(HandlerClass::ItemMotion) + 1;
}
static_assert(HandlerClassNamesInOrder(), "one row per handler class, in the enum's order");

constexpr const char *ClassName(HandlerClass kind) {
    return HandlerClassNames[static_cast<std::size_t>(kind)].name;
}
// The class of the generic commands, which have no handler record.
inline constexpr char GenericClass[] = "LayoutGeneric";

std::optional<HandlerClass> HandlerClassNamed(const std::string &className);
// The interface class paired with a handler class ("ShaderHandler" -> "ShaderInterface").
std::string InterfaceClassOf(const std::string &handlerClass);
std::string HandlerClassOf(const std::string &interfaceClass);

struct HostError : UserError {
    using UserError::UserError;
};

// The global function handlers are activated with: the host's, once its services exist (the
// host sets it when it starts); until then a function that offers no service.
void SetActivationGlobal(HostGlobalFunc global);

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

    // The life cycle, in the host's order. A module may leave any slot null and a create may
    // answer no instance: a null slot is not called, and nothing is called for a null
    // instance (Create answers null, Flags 0, Save and Description nothing).
    Instance Create() const;
    // Create, or HostError "`who` could not create an instance".
    Instance CreateRequired(const std::string &who) const;
    // Returns the records the tool asked for, those beyond the last one included.
    std::size_t Load(Instance instance, const std::vector<std::string> &records) const;
    void Init(Instance instance) const;
    void NewTime(Instance instance, std::int32_t frame, double time) const;
    void Evaluate(Instance instance, ShadingSample &sample) const;
    void Evaluate(Instance instance, ReplacementQuery &query) const;
    void Evaluate(Instance instance, const MotionSample &sample) const;
    void Process(Instance instance, const FilterJob *job) const;
    std::uint32_t Flags(Instance instance) const;
    void Cleanup(Instance instance) const;
    std::vector<std::string> Save(Instance instance) const;
    void Copy(Instance from, Instance to) const;
    std::string Description(Instance instance) const;
    const ItemId *UseItems(Instance instance) const;
    void Destroy(Instance instance) const;

private:
    // The slots every class shares, in its own record.
    template <typename Visit>
    auto Common(Visit visit) const;

    ServerRow row_;
    HandlerClass kind_;
    std::int32_t version_ = 0;
};

// A shader or filter instance taking part in a render, with the handler it runs through; the
// caller owns both.
struct RenderServer {
    const Handler *handler;
    Instance instance;
};

// An instance that is destroyed through its handler when it goes.
class OwnedInstance {
public:
    OwnedInstance(const Handler &handler, Instance instance)
        : handler_(handler), instance_(instance) {}
    ~OwnedInstance() { handler_.Destroy(instance_); }
    OwnedInstance(const OwnedInstance &) = delete;
    OwnedInstance &operator=(const OwnedInstance &) = delete;
    Instance get() const { return instance_; }

private:
    const Handler &handler_;
    Instance instance_;
};
