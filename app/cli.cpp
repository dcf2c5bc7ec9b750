#include "app/cli.h"

#include <map>
#include <sstream>

Session OpenSession(const GlobalOptions &options, const std::string &scenePath) {
    Scene scene = scenePath.empty() ? Scene() : Scene::Load(scenePath);
    Session session{LoadedModule::Open(options.modulePath.empty() ? DefaultModulePath()
                                                                  : options.modulePath),
                    std::make_unique<HostContext>(std::move(scene))};
    session.host->fileChoices = options.choose;
    for (const std::string &service : options.without) {
        if (!session.host->Withdraw(service)) {
            std::string known;
            for (const std::string &name : HostContext::ServiceNames()) known += "\n  " + name;
            throw UsageError("--without: unknown service \"" + service + "\"; services:" + known);
        }
    }
    return session;
}

namespace {
[[noreturn]] void NoSuchServer(const LoadedModule &module, const std::string &what) {
    std::ostringstream out;
    out << what << "; the module's servers:";
    for (const ServerRow &row : module.rows()) out << "\n  " << row.className << "\t" << row.serverName;
    throw UsageError(out.str());
}
}  // namespace

const ServerRow &RequireRow(const LoadedModule &module, const std::string &className,
                            const std::string &serverName) {
    const ServerRow *row = module.Find(className, serverName);
    if (!row) NoSuchServer(module, "no server \"" + serverName + "\" of class " + className);
    return *row;
}

const ServerRow &RequireRowOfKind(const LoadedModule &module, const std::string &serverName,
                                  const std::string &classSuffix) {
    for (const ServerRow *row : module.FindServer(serverName)) {
        const std::string &c = row->className;
        if (c.size() >= classSuffix.size() &&
            c.compare(c.size() - classSuffix.size(), classSuffix.size(), classSuffix) == 0) {
            return *row;
        }
    }
    NoSuchServer(module, "no " + classSuffix + " server \"" + serverName + "\"");
}

void AddScriptOptions(CLI::App &command, ScriptOptions &script) {
    command.add_option("--set", script.sets, "Set a control as the user would: 'LABEL=VALUE' "
                                             "(LABEL[N] for the N-th control of that label)");
    command.add_option("--press", script.presses, "Press a button (or click an area) by its label");
    command.add_flag("--cancel", script.cancel, "Cancel the panel (otherwise it is accepted)");
}

std::vector<PanelAction> ScriptActions(const CLI::App &command) {
    std::vector<PanelAction> actions;
    std::map<const CLI::Option *, std::size_t> taken;
    // parse_order() names each occurrence in command-line order; results() keeps the values.
    for (const CLI::Option *option : command.parse_order()) {
        const std::size_t index = taken[option]++;
        PanelAction action;
        if (option->check_lname("set")) {
            const std::string &text = option->results().at(index);
            if (!ParseSetAction(text, action)) {
                throw UsageError("--set \"" + text + "\": expected 'LABEL=VALUE'");
            }
        } else if (option->check_lname("press")) {
            action.kind = PanelAction::Kind::Press;
            action.label = option->results().at(index);
        } else if (option->check_lname("cancel")) {
            action.kind = PanelAction::Kind::Cancel;
        } else {
            continue;
        }
        actions.push_back(action);
    }
    return actions;
}

nlohmann::json ControlValueJson(const Scene &scene, const ControlState &c) {
    using nlohmann::json;
    if (c.type == "FloatControl") return c.number;
    if (c.type == "MiniRGBControl") return json::array({c.rgb[0], c.rgb[1], c.rgb[2]});
    if (c.type == "EditControl") return c.text;
    if (c.type == "LWListControl") {
        const SceneItem *item = scene.Find(static_cast<ItemId>(c.integer));
        return item ? json(item->name) : json(nullptr);
    }
    if (c.type == "TextControl") return c.lines;
    if (c.type == "ButtonControl" || c.type == "AreaControl") return nullptr;
    return c.integer;
}

nlohmann::json ControlsJson(const Scene &scene, const PanelState &panel) {
    nlohmann::json controls = nlohmann::json::array();
    for (const auto &c : panel.controls) {
        controls.push_back({{"type", c->type}, {"label", c->label}, {"x", c->x}, {"y", c->y},
                            {"value", ControlValueJson(scene, *c)}});
    }
    return controls;
}

nlohmann::json MessagesJson(const HostContext &host) {
    nlohmann::json messages = nlohmann::json::array();
    for (const HostMessage &m : host.messages) {
        messages.push_back({{"kind", m.kind}, {"lines", m.lines}});
    }
    return messages;
}
