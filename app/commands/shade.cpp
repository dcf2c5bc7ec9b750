// glimmerhost shade: one surface sample through a shader, printed as JSON.
#include <iostream>

#include "app/cli.h"
#include "standin/module/handler.h"
#include "standin/services/shading.h"

namespace {
struct ShadeOptions {
    std::string scene, server, sample;
    std::vector<std::string> records, settings;
};

// The session comes first because the row, the handler and the sample's JSON all need its module
// or scene. The text options are turned into values here, ahead of the shader call.
void RunShade(const GlobalOptions &options, const ShadeOptions &shade) {
    HostSession session = OpenSession(options, shade.scene);
    const ServerRow &row =
        RequireRow(session.module(), ClassName(HandlerClass::Shader), shade.server);
    ShadingSample sample = SampleFromJson(shade.sample, session.host().scene);
    const Handler handler(session.module(), row, options.activationVersion);
    ServerUse use{shade.server, RecordsFromText(shade.records), SettingsFromText(shade.settings),
                  "--server " + shade.server};
    // The same sample object goes into the call and is printed afterwards with the flags the call
    // returned, so the JSON has to be made after it.
    const std::uint32_t flags =
        ShadeOnce(handler, ToolRecordsOf(session, HandlerClass::Shader, use), sample);
    std::cout << SampleToJson(sample, flags, session.host().scene) << "\n";
}
}  // namespace

void AddShadeCommand(CLI::App &app, const GlobalOptions &options) {
    // Shared ownership, since the parser writes into these fields and the callback reads them
    // after this function has returned.
    auto shade = std::make_shared<ShadeOptions>();
    CLI::App *command = app.add_subcommand(
        "shade", "Shade one sample: create, load, init, newTime, evaluate, cleanup, destroy");
    command->add_option("scene", shade->scene, "Scene file (JSON); default: the empty scene");
    command->add_option("--server", shade->server, "Shader server name")->required();
    command->add_option("--record", shade->records, "A stored record for load, in order");
    command->add_option("--set", shade->settings,
                        "Set the shader as its panel would: 'LABEL=VALUE' (over the records)");
    command
        ->add_option("--sample", shade->sample,
                     "The sample as JSON: x, y, position, source, cosine, object, normal, "
                     "color, luminosity, diffuse, specular, mirror, transparency, roughness")
        ->required();
    // The lambda copies the shared pointer but holds options by reference, so options must outlive
    // the parse that runs the callback.
    command->callback([&options, shade] { RunShade(options, *shade); });
}
