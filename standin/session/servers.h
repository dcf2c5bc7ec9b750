// Servers looked up by name as both front ends do: the row of a server of a class, or one
// line that says what the name is instead, where it belongs, or which names are close.
#pragma once

#include <string>
#include <vector>

#include "standin/base/user_error.h"
#include "standin/module/handler.h"
#include "standin/module/module_loader.h"

// The candidates a typing slip away from word (case aside, or containing it), best first.
std::vector<std::string> CloseNames(const std::string &word,
                                    const std::vector<std::string> &candidates);
// "; did you mean "A" or "B"?" for the close names, or `otherwise` when there are none.
std::string CloseNamesHint(const std::string &word, const std::vector<std::string> &candidates,
                           const std::string &otherwise = "");

// What a class's servers are called in messages ("image filter", "generic command").
std::string KindOf(const std::string &className);

// The row of the server in the class, or one UsageError line naming the place (an option or a
// scene's key): the server is not of that kind (and where it belongs), or unknown (with the
// close names).
const ServerRow &RequireRow(const LoadedModule &module, const std::string &className,
                            const std::string &serverName, const std::string &where = "--server");
// The first row of the server whose class ends in classSuffix ("Interface"), or a UsageError.
const ServerRow &RequireRowOfKind(const LoadedModule &module, const std::string &serverName,
                                  const std::string &classSuffix);
