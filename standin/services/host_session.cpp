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
    host_->fileRequestTitles.clear();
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
