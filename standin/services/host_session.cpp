/*
 * Runs the module's panels, commands and scene tools against one host whose scene and records it
 * prepares. Work starts with Begin, which replaces the scene and clears the traces of the work
 * before. Panels go through OpenPanel, and PlayPanel wraps it with a temporary script, both to
 * test what a tool reads and to turn settings into records. ApplySettings walks the scene's tools
 * through that path and writes the resulting records back, while RunCommand keeps motion evaluated
 * for the frame a command asks about. The steps share one HostContext, so each that borrows its
 * script, hooks, clock or messages has to put them back.
 */
#include "standin/services/host_session.h"

#include <cmath>
#include <utility>

#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/services/motion.h"

// The context sits behind a pointer, so its address stays the same when the session is moved; what
// refers to the host by address keeps working.
HostSession::HostSession(LoadedModule module, Scene scene, std::int32_t activationVersion,
                         const std::vector<std::string> &withdrawn)
    : module_(std::move(module)),
      host_(std::make_unique<HostContext>(std::move(scene))),
      activationVersion_(activationVersion) {
    for (const std::string &service : withdrawn) {
        if (!host_->Withdraw(service)) throw HostError("unknown service \"" + service + "\"");
    }
}

// Withdrawn services, render memory, the ray-trace and illuminate hooks and the quiet flag are
// left as they are; they carry over from one piece of work to the next.
void HostSession::Begin(Scene scene, std::vector<std::string> fileChoices) {
    host_->scene = std::move(scene);
    host_->time = 0.0;
    host_->motionAt = nullptr;
    host_->messages.clear();
    host_->fileChoices = std::move(fileChoices);
    host_->fileRequests.clear();
    host_->panels().script.clear();
    host_->panels().panels.clear();
}

namespace {
// What a piece of work changes of the host, taken out whole.
struct WorkState {
    Scene scene;
    double time;
    std::function<void(double)> motionAt;
    RayTraceHook rayTrace;
    IlluminateHook illuminate;
    std::vector<HostMessage> messages;
    std::vector<std::string> fileChoices;
    std::vector<FileRequestRecord> fileRequests;
    std::vector<PanelAction> script;
    std::vector<std::unique_ptr<PanelState>> panels;
};

// A plain swap of every member, so a second call with the same state undoes the first. A field
// added to WorkState must be added here as well, or it would leak between the two pieces of work.
void Exchange(HostContext &host, WorkState &state) {
    std::swap(host.scene, state.scene);
    std::swap(host.time, state.time);
    std::swap(host.motionAt, state.motionAt);
    std::swap(host.rayTrace, state.rayTrace);
    std::swap(host.illuminate, state.illuminate);
    std::swap(host.messages, state.messages);
    std::swap(host.fileChoices, state.fileChoices);
    std::swap(host.fileRequests, state.fileRequests);
    std::swap(host.panels().script, state.script);
    std::swap(host.panels().panels, state.panels);
}
}  // namespace

void HostSession::Aside(const std::function<void()> &work) {
    // The state of the work under way swaps places with a fresh one, and back at the end;
    // its containers keep their storage, so what it points into stays where it was.
    WorkState kept{};
    Exchange(*host_, kept);
    // Makes this host the current one even if a newer host is alive. Declared before putBack, it
    // is destroyed after it, so the state is swapped back while this host is still current.
    const CurrentHostScope current(*host_);
    struct PutBack {
        HostContext &host;
        WorkState &kept;
        ~PutBack() { Exchange(host, kept); }
    } putBack{*host_, kept};
    work();
}

HostSession::PanelOutcome HostSession::OpenPanel(const ServerRow &interfaceRow,
                                                 const std::vector<std::string> &records) {
    // The panel's row and the handler's row are separate entries of the module with the same
    // server name; the handler's class name is derived from the interface's.
    const ServerRow *handlerRow =
        module_.Find(HandlerClassOf(interfaceRow.className), interfaceRow.serverName);
    if (!handlerRow) throw HostError(interfaceRow.serverName + " has no handler for its panel");
    const Handler handler(module_, *handlerRow, activationVersion_);
    const Instance instance = handler.Create();
    if (!instance) throw HostError("the handler could not create an instance");
    const OwnedInstance owned(handler, instance);
    // Loaded before the panel opens, so that its controls start from these records.
    handler.Load(instance, records);

    PanelOutcome outcome;
    outcome.status =
        interfaceRow.activate(OfferedVersion(), HostContext::Global, instance, nullptr);
    // A pointer into the host's panels, not a copy: Begin and ApplySettings clear that list, so
    // use the outcome before either runs.
    outcome.panel = host_->panels().LastOpened();
    // After a cancel the records stay unset, which callers can tell from an accepted panel whose
    // tool saves an empty list.
    if (outcome.panel && outcome.panel->accepted) outcome.records = handler.Save(instance);
    return outcome;
}

HostSession::PanelOutcome HostSession::PlayPanel(const ServerRow &interfaceRow,
                                                 const std::vector<std::string> &records,
                                                 std::vector<PanelAction> script) {
    PanelHost &panels = host_->panels();
    // The host's own script is held in before, and restore refers to it. The order of declaration
    // matters: restore is destroyed first and moves the script back, also when OpenPanel throws.
    std::vector<PanelAction> before = std::exchange(panels.script, std::move(script));
    const bool quiet = std::exchange(host_->quietMessages, true);
    struct Restore {
        HostContext &host;
        std::vector<PanelAction> &script;
        bool quiet;
        ~Restore() {
            host.panels().script = std::move(script);
            host.quietMessages = quiet;
        }
    } restore{*host_, before, quiet};
    return OpenPanel(interfaceRow, records);
}

std::string HostSession::PartlyReadWarning(HandlerClass handlerClass, const ServerUse &use) {
    const ServerRow *row = module_.Find(ClassName(handlerClass), use.server);
    // Without records there is nothing to compare, and a tool the module does not have is not
    // reported here.
    if (use.records.empty() || !row) return "";
    // The records loaded into a new instance and saved back: what the tool kept of them.
    const Handler handler(module_, *row, activationVersion_);
    const OwnedInstance instance(handler, handler.Create());
    if (!instance.get()) return "";
    const std::size_t asked = handler.Load(instance.get(), use.records);
    const std::vector<std::string> kept = handler.Save(instance.get());
    std::string why;
    // Load returns how many records the handler asked for. With 2 given and 3 asked the reason is
    // "it reads 3 records, 2 given", and the comparison of contents is skipped.
    if (asked > use.records.size()) {
        why = "it reads " + std::to_string(asked) + " records, " +
              std::to_string(use.records.size()) + " given";
    } else if (const auto index = FirstRecordNotKept(use.records, kept)) {
        // The index counts from 0 and the message from 1. If the tool saved fewer records than
        // were given, index 1 with one record kept reads as record 2 having become "".
        why = "record " + std::to_string(*index + 1) + " \"" + BytesAsText(use.records[*index]) +
              "\" became \"" + (*index < kept.size() ? BytesAsText(kept[*index]) : "") + "\"";
    }
    if (why.empty()) return "";

    // The settings it took, as its panel shows them; else the records it keeps.
    std::string took;
    if (const ServerRow *panelRow =
            module_.Find(InterfaceClassOf(ClassName(handlerClass)), use.server)) {
        // A look at the panel, not the user's work: what it shows is not kept.
        const std::size_t shown = host_->messages.size();
        // The only action is Cancel, so no records are saved from this opening; only the panel's
        // contents are wanted.
        const PanelOutcome outcome =
            PlayPanel(*panelRow, use.records, {{PanelAction::Kind::Cancel, "", ""}});
        if (outcome.panel) took = SettingsText(host_->scene, *outcome.panel);
        // Cuts off just the messages this look added; those already there stay.
        host_->messages.resize(shown);
    }
    // Reached with no panel row, no panel opened or no settings text. Two kept records a and b
    // give: records "a", "b".
    if (took.empty()) {
        for (const std::string &record : kept) {
            took += (took.empty() ? "records \"" : ", \"") + BytesAsText(record) + "\"";
        }
        if (took.empty()) took = "no records (it stores none)";
    }
    // "--server X" names the tool already; a place in a scene file does not.
    const std::string who =
        use.where.find(use.server) == std::string::npos ? use.where + ": " + use.server : use.where;
    return who + " read its records only partly (" + why + "); it took: " + took;
}

HostSession::ToolRecords HostSession::RecordsWithSettings(HandlerClass handlerClass,
                                                          const ServerUse &use) {
    // The check runs on the records as given, before settings are played, so a tool without
    // settings can still bring a warning.
    ToolRecords result{use.records, PartlyReadWarning(handlerClass, use)};
    if (use.settings.empty()) return result;
    const std::string where = use.where + ".settings";
    const ServerRow *interfaceRow =
        module_.Find(InterfaceClassOf(ClassName(handlerClass)), use.server);
    if (!interfaceRow) {
        throw HostError(where + ": " + use.server + " has no settings panel; give its \"records\"");
    }

    // The panel opened on the records, the settings played, OK pressed; nothing shown.
    std::vector<PanelAction> script;
    // Played in the order the settings are stored.
    for (const auto &[label, value] : use.settings) {
        script.push_back({PanelAction::Kind::Set, label, value});
    }
    const PanelOutcome outcome = PlayPanel(*interfaceRow, use.records, std::move(script));
    // The order of these checks counts: the panel must exist before its scriptError is read, and a
    // script error is reported ahead of the vaguer complaint that the panel was not accepted.
    if (!outcome.panel) throw HostError(where + ": " + use.server + " opened no panel");
    if (!outcome.panel->scriptError.empty()) {
        throw HostError(where + ": " + outcome.panel->scriptError);
    }
    if (!outcome.records) throw HostError(where + ": " + use.server + "'s panel was not accepted");
    result.records = *outcome.records;
    for (const auto &[label, value] : use.settings) {
        const std::string hint =
            PercentHint(*outcome.panel, {PanelAction::Kind::Set, label, value});
        if (hint.empty()) continue;
        // Hints are added below a partial-read warning, one to a line; they do not stop the new
        // records from being used.
        result.warning += (result.warning.empty() ? "" : "\n") + where + ": " + hint;
    }
    return result;
}

std::vector<std::string> HostSession::ApplySettings() {
    Scene &scene = host_->scene;
    std::vector<std::string> warnings;
    // Changes the scene's tool in place, one at a time. If a later tool throws, the earlier ones
    // already have their new records and no settings.
    const auto apply = [this, &warnings](HandlerClass handlerClass, ServerUse &use) {
        ToolRecords taken = RecordsWithSettings(handlerClass, use);
        use.records = std::move(taken.records);
        use.settings.clear();  // the records hold them now
        if (!taken.warning.empty()) warnings.push_back(std::move(taken.warning));
    };
    for (const std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &each : scene.Items(kind)) {
            // The loop sees items as const, so each is looked up again by id to be changed.
            SceneItem &item = *scene.Find(each.id);
            for (ServerUse &use : item.motionHandlers) apply(HandlerClass::ItemMotion, use);
            if (item.replacement) apply(HandlerClass::ObjReplacement, *item.replacement);
            for (SurfaceSettings &surface : item.surfaces) {
                for (ServerUse &use : surface.shaders) apply(HandlerClass::Shader, use);
            }
        }
    }
    for (ServerUse &use : scene.filters) apply(HandlerClass::ImageFilter, use);
    // The panels played for them are not the user's: the work starts with none.
    host_->panels().panels.clear();
    return warnings;
}

std::int32_t HostSession::RunCommand(const ServerRow &row, std::int32_t frame) {
    // A tool given a name it cannot hold would cut it and write somewhere else.
    const std::string sceneFile = SceneFileForTools(host_->scene);
    // A path of 255 bytes passes and one of 256 is refused, since the terminating NUL needs the
    // last byte of the buffer.
    if (sceneFile.size() > LongestToolFileName) {
        throw HostError(host_->scene.path + ": scene.file: " + sceneFile + " is " +
                        std::to_string(sceneFile.size()) + " bytes as a whole path; a tool " +
                        "holds names of at most " + std::to_string(LongestToolFileName));
    }
    SceneAnimation animation(module_, *host_, activationVersion_);
    // Done before the hook is set, so the command starts with the motion of its own frame in
    // place.
    animation.Evaluate(frame);
    std::int32_t evaluated = frame;
    bool evaluating = false;
    host_->motionAt = [&](double time) {
        // The nearest whole frame: at 30 frames per second, 1.01 s is 30.3 and becomes frame 30.
        const double at = std::round(time * host_->scene.settings.framesPerSecond);
        // The evaluating flag stops recursion, since evaluating motion reads parameters itself.
        // The negated comparison also turns away NaN and infinity, which could not be cast to an
        // integer. A frame already in place is not evaluated again.
        if (evaluating || !(std::fabs(at) < 2147483647.0) || at == evaluated) return;
        evaluating = true;
        // Evaluate moves the host's clock to the frame it works on; the command's own time is put
        // back afterwards.
        const double current = host_->time;
        evaluated = static_cast<std::int32_t>(at);
        animation.Evaluate(evaluated);
        host_->time = current;
        evaluating = false;
    };
    // The hook answers for this command only.
    struct Unhook {
        HostContext &host;
        // The hook holds references to animation, evaluated and evaluating. Being declared last,
        // unhook is destroyed first and clears it before they go.
        ~Unhook() { host.motionAt = nullptr; }
    } unhook{*host_};
    return row.activate(OfferedVersion(), HostContext::Global, nullptr, nullptr);
}
