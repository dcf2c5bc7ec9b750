// JSON text read for people: a fault is named by its line and column in the words of the
// problem ("line 3, column 14: number 1e400 is out of range"), never in the parser's own.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

struct JsonTextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The JSON value of text; `//` and `/* */` comments are allowed when asked for. Throws
// JsonTextError, also for a key given twice in one object ("objects[0]: \"name\" is given
// twice").
nlohmann::json ParseJsonText(const std::string &text, bool allowComments);
