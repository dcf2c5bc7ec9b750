// glimmerhost servers: the module's server table, one row per line.
#include <iostream>

#include "app/cli.h"

void AddServersCommand(CLI::App &app, const GlobalOptions &options) {
    CLI::App *command =
        app.add_subcommand("servers", "List the module's servers: ROW<TAB>CLASS<TAB>SERVER");
    command->callback([&options] {
        const LoadedModule module = OpenModule(options);
        for (const ServerRow &row : module.rows()) {
            std::cout << row.row << '\t' << row.className << '\t' << row.serverName << '\n';
        }
    });
}
