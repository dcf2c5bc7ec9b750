// glimmerhost: a stand-in host that loads the module and lets people use its tools.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/cli.h"
#include "standin/base/user_error.h"

namespace {
constexpr char Version[] = "glimmerhost 1.0";

// When no command was recognised, the first word that is not an option, named with the close
// commands.
std::optional<std::string> UnknownCommand(const CLI::App &app) {
    if (!app.get_subcommands().empty()) return std::nullopt;
    std::vector<std::string> commands;
    for (const CLI::App *command : app.get_subcommands({})) commands.push_back(command->get_name());
    for (const std::string &word : app.remaining()) {
        if (!word.empty() && word[0] == '-') continue;
        return "unknown command \"" + word + "\"" + CloseNamesHint(word, commands);
    }
    return std::nullopt;
}

// An option that no command takes, named with the close options of the command given (and the
// global ones).
std::optional<std::string> UnknownOption(CLI::App &app) {
    std::vector<std::string> names;
    std::vector<CLI::App *> commands = app.get_subcommands();
    commands.push_back(&app);
    for (CLI::App *command : commands) {
        for (const CLI::Option *option : command->get_options()) {
            for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
        }
    }
    for (CLI::App *command : commands) {
        for (const std::string &word : command->remaining()) {
            if (word.rfind("--", 0) != 0) continue;
            const std::string name = word.substr(0, word.find('='));
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            return "unknown option \"" + name + "\"" + CloseNamesHint(name, names);
        }
    }
    return std::nullopt;
}
}  // namespace

int main(int argc, char **argv) {
    // A file grown past the size limit (ulimit -f) fails its write, which the writer reports and
    // cleans up, rather than ending the program with its temporary files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{
        "glimmerhost - a stand-in host that loads the Glimmerkit module and runs its tools"};
    app.require_subcommand(1);
    app.footer(
        "Global options may also follow the command. Exit status: 0 done; 2 bad input or usage "
        "(one 'glimmerhost: error:' line, nothing written); 3 the tool failed: a nonzero "
        "status, an error message, a file it could not write, or a file request for a file to "
        "write answered with no file written (its report is still printed).");
    app.set_version_flag("--version", Version);
    // Global options may follow the command too: the command hands what it does not know on.
    app.fallthrough();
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
    AddStudioCommand(app, options);
    AddFarmCommand(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version end the parse as well, with status 0.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::optional<std::string> problem = UnknownCommand(app);
        if (!problem) problem = UnknownOption(app);
        std::cerr << "glimmerhost: error: " << problem.value_or(e.what()) << " (see --help)\n";
        return 2;
    } catch (const UserError &e) {
        // Bad input: one line, status 2.
        std::cerr << "glimmerhost: error: " << e.Message() << "\n";
        return 2;
    } catch (const ToolFailure &e) {
        // The module's own failure: its report, as the tool gave it.
        std::cerr << "glimmerhost: " << e.what() << "\n";
        return ToolFailureStatus;
    } catch (const std::exception &e) {
        std::cerr << "glimmerhost: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
