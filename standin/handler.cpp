/*
 * Lets callers use an activated server without knowing which of four record types it filled. The
 * constructor maps the class name to a kind and has the module fill the matching record; the
 * instance methods then reach that record through Common, which picks it by the same kind. A slot
 * left null is not called, and the method gives a null or empty result, or does nothing.
 */
#include "standin/handler.h"

#include "standin/host.h"
#include "standin/records.h"

std::optional<HandlerClass> HandlerClassNamed(const std::string &className) {
    if (className == "ShaderHandler") return HandlerClass::Shader;
    if (className == "ImageFilterHandler") return HandlerClass::ImageFilter;
    if (className == "ObjReplacementHandler") return HandlerClass::ObjReplacement;
    if (className == "ItemMotionHandler") return HandlerClass::ItemMotion;
    return std::nullopt;
}

// Cuts at the last "Handler", dropping whatever follows it; a name without that word gives an
// empty string. The name is not checked against the known classes.
std::string InterfaceClassOf(const std::string &handlerClass) {
    const std::size_t at = handlerClass.rfind("Handler");
    if (at == std::string::npos) return "";
    return handlerClass.substr(0, at) + "Interface";
}

std::string HandlerClassOf(const std::string &interfaceClass) {
    const std::size_t at = interfaceClass.rfind("Interface");
    if (at == std::string::npos) return "";
    return interfaceClass.substr(0, at) + "Handler";
}

Handler::Handler(const LoadedModule &module, const ServerRow &row, std::int32_t fixedVersion)
    : row_(row) {
    const auto kind = HandlerClassNamed(row.className);
    // Thrown before activation, so an unknown class name never reaches the module.
    if (!kind) throw HostError(row.className + " is not a handler class");
    kind_ = *kind;
    void *record = nullptr;
    // Activate gets an untyped pointer, so the record chosen here must be the one Common visits
    // for the same kind.
    switch (kind_) {
        case HandlerClass::Shader: record = &shader; break;
        case HandlerClass::ImageFilter: record = &filter; break;
        case HandlerClass::ObjReplacement: record = &replacement; break;
        case HandlerClass::ItemMotion: record = &motion; break;
    }
    const ActivationResult result = module.Activate(row, HostContext::Global, record, fixedVersion);
    version_ = result.version;
    if (result.status != StatusOk) {
        throw HostError(row.className + " " + row.serverName + " refused activation version " +
                        std::to_string(result.version) + " with status " +
                        std::to_string(result.status));
    }
}

// visit is compiled for all four records, so each slot it uses must exist in every one, and its
// return type must be the same for all.
template <typename Visit>
auto Handler::Common(Visit visit) const {
    switch (kind_) {
        case HandlerClass::Shader: return visit(shader);
        case HandlerClass::ImageFilter: return visit(filter);
        case HandlerClass::ObjReplacement: return visit(replacement);
        default: return visit(motion);
    }
}

Instance Handler::Create() const {
    return Common([](const auto &r) { return r.create ? r.create() : nullptr; });
}

void Handler::Destroy(Instance instance) const {
    Common([&](const auto &r) {
        if (r.destroy) r.destroy(instance);
    });
}

void Handler::Copy(Instance from, Instance to) const {
    Common([&](const auto &r) {
        if (r.copy) r.copy(from, to);
    });
}

void Handler::Load(Instance instance, const std::vector<std::string> &records) const {
    // As the host does, load runs only for an instance that comes with stored records.
    if (records.empty()) return;
    RecordSource source(records);
    const SceneReader reader = source.reader();
    // load gets the address of a local reader, which is valid only during the call.
    Common([&](const auto &r) {
        if (r.load) r.load(instance, &reader);
    });
}

std::vector<std::string> Handler::Save(Instance instance) const {
    RecordSink sink;
    const SceneWriter writer = sink.writer();
    // Without a save slot the list stays empty, and Load does nothing when given an empty list.
    Common([&](const auto &r) {
        if (r.save) r.save(instance, &writer);
    });
    return sink.records;
}

std::string Handler::Description(Instance instance) const {
    return Common([&](const auto &r) {
        // A null text becomes "", since a std::string must not be built from a null pointer.
        const char *text = r.description ? r.description(instance) : nullptr;
        return std::string(text ? text : "");
    });
}

const ItemId *Handler::UseItems(Instance instance) const {
    return Common([&](const auto &r) { return r.useItems ? r.useItems(instance) : nullptr; });
}
