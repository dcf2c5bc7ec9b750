#include "standin/base/json_text.h"

#include <algorithm>

using nlohmann::json;

namespace {
// "line L, column C" of a byte offset, both counted from 1.
std::string Place(const std::string &text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::size_t lines = static_cast<std::size_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    const std::size_t lineStart = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    const std::size_t column = lineStart == std::string::npos ? offset : offset - lineStart - 1;
    return "line " + std::to_string(lines + 1) + ", column " + std::to_string(column + 1);
}

// The parser's message without its own prefix ("[json.exception…] parse error at …: ").
std::string Problem(const nlohmann::detail::exception &e, const std::string &token) {
    if (e.id == 406) return "number " + token + " is out of range";
    const std::string what = e.what();
    const std::size_t colon = what.find(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

// The library's tree builder, with faults turned into JsonTextError at their place.
class PlacedParser : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    PlacedParser(json &value, const std::string &text)
        : json_sax_dom_parser<json>(value, true), text_(text) {}

    bool parse_error(std::size_t position, const std::string &token,
                     const nlohmann::detail::exception &e) {
        // The position is just past the byte that stopped the parser; a number out of range
        // is named where it starts.
        std::size_t at = position == 0 ? 0 : position - 1;
        if (e.id == 406 && token.size() <= position) at = position - token.size();
        throw JsonTextError(Place(text_, at) + ": " + Problem(e, token));
    }

private:
    const std::string &text_;
};
}  // namespace

json ParseJsonText(const std::string &text, bool allowComments) {
    json root;
    PlacedParser parser(root, text);
    json::sax_parse(text, &parser, json::input_format_t::json, true, allowComments);
    return root;
}
