// Runs the built glimmerhost and captures what it prints.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs glimmerhost with the arguments (no shell) in the working folder ("" for this one);
// standard input is empty.
CommandResult RunGlimmerhost(const std::vector<std::string> &arguments,
                             const std::string &workingFolder = "");
// The same for another program.
CommandResult RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &workingFolder = "");

// The path of a fixture in tests/data.
std::string TestData(const std::string &name);

// The number of line ends in text.
int LineCount(const std::string &text);
