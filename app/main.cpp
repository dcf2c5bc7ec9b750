// glimmerhost: a stand-in host that loads the module and lets people use its tools.
#include <cstdio>
#include <iostream>

#include "app/cli.h"
#include "standin/handler.h"
#include "standin/images.h"
#include "standin/mesh.h"
#include "standin/scene.h"

namespace {
constexpr char Version[] = "glimmerhost 1.0";

// Bad input from the user: one line, status 2.
int Refuse(const std::exception &e) {
    std::cerr << "glimmerhost: error: " << e.what() << "\n";
    return 2;
}
}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"glimmerhost - a stand-in host that loads the Glimmerkit module and runs its tools"};
    app.require_subcommand(1);
    app.set_version_flag("--version", Version);
    GlobalOptions options;
    app.add_option("--module", options.modulePath,
                   "Module file to load (default: Glimmerkit.p beside glimmerhost)");
    app.add_option("--activation-version", options.activationVersion,
                   "Offer exactly this activation version (default: 3, then 2)")
        ->check(CLI::Range(1, 1000));
    app.add_option("--without", options.without,
                   "Withdraw a host service by name (e.g. LWPanelServices, DRAWFUNCS)")
        ->check(CLI::IsMember(HostContext::ServiceNames()));
    app.add_option("--choose", options.choose,
                   "Answer the next file request with this path (none left: cancel)");
    AddServersCommand(app, options);
    AddShadeCommand(app, options);
    AddPanelCommand(app, options);
    AddRunCommand(app, options);
    AddMotionCommand(app, options);
    AddFilterCommand(app, options);
    AddRenderCommand(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version end the parse as well, with status 0.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::cerr << "glimmerhost: error: " << e.what() << " (see --help)\n";
        return 2;
    } catch (const SceneError &e) {
        std::cerr << "glimmerhost: error: scene: " << e.what() << "\n";
        return 2;
    } catch (const UsageError &e) {
        return Refuse(e);
    } catch (const LoadError &e) {
        return Refuse(e);
    } catch (const HostError &e) {
        return Refuse(e);
    } catch (const MeshError &e) {
        return Refuse(e);
    } catch (const ImageError &e) {
        return Refuse(e);
    } catch (const std::exception &e) {
        std::cerr << "glimmerhost: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
