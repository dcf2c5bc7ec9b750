// Edits of JSON text that may hold comments, made in place: a value is replaced, a member or an
// element added or taken out, two elements swapped, and everything else (comments, layout, the
// way each untouched number and string is written) stays as it was.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

// The text is not JSON, or the path names no value of the kind the edit needs.
struct JsonEditError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value's place in the document: member keys and array indexes (as digits) from the root.
using JsonPath = std::vector<std::string>;

// A value written for the text: on one line, with a blank after each ':' and ','.
std::string InlineJson(const nlohmann::ordered_json &value);

// Whether the text has a value at path.
bool HasValue(const std::string &text, const JsonPath &path);

// The object at objectPath with key set to value: the value's text replaced when the key is
// there, else a member added after the last one, laid out as that one is.
std::string SetMember(const std::string &text, const JsonPath &objectPath, const std::string &key,
                      const nlohmann::ordered_json &value);
// The object at objectPath without key (the same text when it has none).
std::string EraseMember(const std::string &text, const JsonPath &objectPath,
                        const std::string &key);

// The array at arrayPath with value added at its end.
std::string AppendElement(const std::string &text, const JsonPath &arrayPath,
                          const nlohmann::ordered_json &value);
std::string EraseElement(const std::string &text, const JsonPath &arrayPath, std::size_t index);
// The array at arrayPath with the elements at i and j in each other's place (what stands
// between them stays).
std::string SwapElements(const std::string &text, const JsonPath &arrayPath, std::size_t i,
                         std::size_t j);
