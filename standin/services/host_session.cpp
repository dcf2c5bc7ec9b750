#include "standin/services/host_session.h"

#include <cmath>
#include <utility>

#include "standin/module/handler.h"
#include "standin/scene/motion.h"

HostSession::HostSession(LoadedModule module, Scene scene, std::int32_t activationVersion,
                         const std::vector<std::string> &withdrawn)
    : module_(std::move(module)),
      host_(std::make_unique<HostContext>(std::move(scene))),
      activationVersion_(activationVersion) {
    for (const std::string &service : withdrawn) {
        if (!host_->Withdraw(service)) throw HostError("unknown service \"" + service + "\"");
    }
}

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

HostSession::PanelOutcome HostSession::OpenPanel(const ServerRow &interfaceRow,
                                                 const std::vector<std::string> &records) {
    const ServerRow *handlerRow =
        module_.Find(HandlerClassOf(interfaceRow.className), interfaceRow.serverName);
    if (!handlerRow) throw HostError(interfaceRow.serverName + " has no handler for its panel");
    const Handler handler(module_, *handlerRow, activationVersion_);
    const Instance instance = handler.Create();
    if (!instance) throw HostError("the handler could not create an instance");
    const OwnedInstance owned(handler, instance);
    handler.Load(instance, records);

    PanelOutcome outcome;
    outcome.status =
        interfaceRow.activate(OfferedVersion(), HostContext::Global, instance, nullptr);
    outcome.panel = host_->panels().LastOpened();
    if (outcome.panel && outcome.panel->accepted) outcome.records = handler.Save(instance);
    return outcome;
}

std::vector<std::string> HostSession::RecordsWithSettings(HandlerClass handlerClass,
                                                          const ServerUse &use) {
    if (use.settings.empty()) return use.records;
    const std::string where = use.where + ".settings";
    const ServerRow *interfaceRow =
        module_.Find(InterfaceClassOf(ClassName(handlerClass)), use.server);
    if (!interfaceRow) {
        throw HostError(where + ": " + use.server + " has no settings panel; give its \"records\"");
    }

    // The panel opened on the records, the settings played, OK pressed; nothing shown.
    std::vector<PanelAction> script;
    for (const auto &[label, value] : use.settings) {
        script.push_back({PanelAction::Kind::Set, label, value});
    }
    PanelHost &panels = host_->panels();
    std::vector<PanelAction> before = std::exchange(panels.script, script);
    const bool quiet = std::exchange(host_->quietMessages, true);
    struct Restore {
        HostSession &session;
        std::vector<PanelAction> &script;
        bool quiet;
        ~Restore() {
            session.host_->panels().script = std::move(script);
            session.host_->quietMessages = quiet;
        }
    } restore{*this, before, quiet};
    const PanelOutcome outcome = OpenPanel(*interfaceRow, use.records);
    if (!outcome.panel) throw HostError(where + ": " + use.server + " opened no panel");
    if (!outcome.panel->scriptError.empty()) {
        throw HostError(where + ": " + outcome.panel->scriptError);
    }
    if (!outcome.records) throw HostError(where + ": " + use.server + "'s panel was not accepted");
    return *outcome.records;
}

void HostSession::ApplySettings() {
    Scene &scene = host_->scene;
    const auto apply = [this](HandlerClass handlerClass, ServerUse &use) {
        use.records = RecordsWithSettings(handlerClass, use);
        use.settings.clear();  // the records hold them now
    };
    for (const std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
        for (const SceneItem &each : scene.Items(kind)) {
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
}

std::int32_t HostSession::RunCommand(const ServerRow &row, std::int32_t frame) {
    SceneAnimation animation(module_, *host_, activationVersion_);
    animation.Evaluate(frame);
    std::int32_t evaluated = frame;
    bool evaluating = false;
    host_->motionAt = [&](double time) {
        const double at = std::round(time * host_->scene.settings.framesPerSecond);
        if (evaluating || !(std::fabs(at) < 2147483647.0) || at == evaluated) return;
        evaluating = true;
        const double current = host_->time;
        evaluated = static_cast<std::int32_t>(at);
        animation.Evaluate(evaluated);
        host_->time = current;
        evaluating = false;
    };
    // The hook answers for this command only.
    struct Unhook {
        HostContext &host;
        ~Unhook() { host.motionAt = nullptr; }
    } unhook{*host_};
    return row.activate(OfferedVersion(), HostContext::Global, nullptr, nullptr);
}
