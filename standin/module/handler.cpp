/*
 * Gives the host one C++ object for a handler class of a loaded module, whichever of four kinds it
 * is. The constructor activates the class with the record for its kind, and the other methods call
 * through the function pointers in these records. Entries may be null: a call then does nothing or
 * gives an empty result, as it does for a null instance. Instances are not kept here, so the
 * caller passes them in and ends each with Destroy.
 */
#include "standin/module/handler.h"

#include "standin/module/records.h"

namespace {
// Stands in when no global function is set, so that activation is handed a callable function that
// answers null.
void *NoService(const char *, int) { return nullptr; }
HostGlobalFunc activationGlobal = NoService;
}  // namespace

// Affects only handlers constructed afterwards, since the pointer is passed on during activation.
// Null restores NoService.
void SetActivationGlobal(HostGlobalFunc global) { activationGlobal = global ? global : NoService; }

std::optional<HandlerClass> HandlerClassNamed(const std::string &className) {
    for (const HandlerClassName &named : HandlerClassNames) {
        if (className == named.name) return named.kind;
    }
    return std::nullopt;
}

// Swaps the last "Handler" and whatever follows it for "Interface": "ShaderHandler" gives
// "ShaderInterface". A name without it gives an empty string.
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
    // The kind must be known before activation, because it decides which record's address the
    // module receives.
    const auto kind = HandlerClassNamed(row.className);
    if (!kind) throw HostError(row.className + " is not a handler class");
    kind_ = *kind;
    void *record = nullptr;
    switch (kind_) {
        case HandlerClass::Shader: record = &shader; break;
        case HandlerClass::ImageFilter: record = &filter; break;
        case HandlerClass::ObjReplacement: record = &replacement; break;
        case HandlerClass::ItemMotion: record = &motion; break;
    }
    const ActivationResult result = module.Activate(row, activationGlobal, record, fixedVersion);
    version_ = result.version;
    // Throwing here means that no Handler object exists for a class that refused activation.
    if (result.status != StatusOk) {
        throw HostError(row.className + " " + row.serverName + " refused activation version " +
                        std::to_string(result.version) + " with status " +
                        std::to_string(result.status));
    }
}

// visit is compiled for all four record types, so the entries it names must exist in each, and its
// return type must be the same for each. The default case gives every path a return value.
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

// For callers that cannot go on without an instance: a missing create entry and a create that
// returns null both end in HostError, with who naming the culprit.
Instance Handler::CreateRequired(const std::string &who) const {
    const Instance instance = Create();
    if (!instance) throw HostError(who + " could not create an instance");
    return instance;
}

std::size_t Handler::Load(Instance instance, const std::vector<std::string> &records) const {
    // As the host does, load runs only for an instance that comes with stored records.
    if (!instance || records.empty()) return 0;
    // source and reader live only for this call, so the module can use the reader only until load
    // returns.
    RecordSource source(records);
    const SceneReader reader = source.reader();
    Common([&](const auto &r) {
        if (r.load) r.load(instance, &reader);
    });
    return source.asked();
}

void Handler::Init(Instance instance) const {
    if (instance && shader.init) shader.init(instance);
}

void Handler::NewTime(Instance instance, std::int32_t frame, double time) const {
    if (instance && shader.newTime) shader.newTime(instance, frame, time);
}

// The overloads are told apart by their sample type. The shading sample and the replacement query
// are passed as writable, the motion sample as const.
void Handler::Evaluate(Instance instance, ShadingSample &sample) const {
    if (instance && shader.evaluate) shader.evaluate(instance, &sample);
}

void Handler::Evaluate(Instance instance, ReplacementQuery &query) const {
    if (instance && replacement.evaluate) replacement.evaluate(instance, &query);
}

void Handler::Evaluate(Instance instance, const MotionSample &sample) const {
    if (instance && motion.evaluate) motion.evaluate(instance, &sample);
}

void Handler::Process(Instance instance, const FilterJob *job) const {
    if (instance && filter.process) filter.process(instance, job);
}

// Only shaders and image filters are asked for flags; the other kinds give 0, as does a missing
// entry.
std::uint32_t Handler::Flags(Instance instance) const {
    if (!instance) return 0;
    switch (kind_) {
        case HandlerClass::Shader: return shader.flags ? shader.flags(instance) : 0;
        case HandlerClass::ImageFilter: return filter.flags ? filter.flags(instance) : 0;
        default: return 0;
    }
}

void Handler::Cleanup(Instance instance) const {
    if (instance && shader.cleanup) shader.cleanup(instance);
}

// The module's save writes through writer into sink, whose records are returned. Without a save
// entry the list is empty, and Load then does nothing with it.
std::vector<std::string> Handler::Save(Instance instance) const {
    RecordSink sink;
    if (!instance) return sink.records;
    const SceneWriter writer = sink.writer();
    Common([&](const auto &r) {
        if (r.save) r.save(instance, &writer);
    });
    return sink.records;
}

// Both instances must already exist, and both are handed to the same record's copy, so they must
// belong to this handler's class.
void Handler::Copy(Instance from, Instance to) const {
    if (!from || !to) return;
    Common([&](const auto &r) {
        if (r.copy) r.copy(from, to);
    });
}

std::string Handler::Description(Instance instance) const {
    if (!instance) return "";
    return Common([&](const auto &r) {
        // The text is copied into a string at once, so the result does not depend on how long the
        // module keeps its buffer.
        const char *text = r.description ? r.description(instance) : nullptr;
        return std::string(text ? text : "");
    });
}

// The module's pointer is passed on without copying the items; null also stands for a missing
// entry.
const ItemId *Handler::UseItems(Instance instance) const {
    if (!instance) return nullptr;
    return Common([&](const auto &r) { return r.useItems ? r.useItems(instance) : nullptr; });
}

void Handler::Destroy(Instance instance) const {
    if (!instance) return;
    Common([&](const auto &r) {
        if (r.destroy) r.destroy(instance);
    });
}
