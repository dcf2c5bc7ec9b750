#include "standin/base/json_text.h"

#include <algorithm>
#include <set>
#include <vector>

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

// The library's tree builder, with faults turned into JsonTextError at their place, and a key
// given twice in one object refused (the library would keep the last silently), named by its
// path in the value ("objects[0].mesh").
class PlacedParser : public nlohmann::detail::json_sax_dom_parser<json> {
    using Base = json_sax_dom_parser<json>;

public:
    PlacedParser(json &value, const std::string &text) : Base(value, true), text_(text) {}

    bool start_object(std::size_t length) {
        Entered(true);
        return Base::start_object(length);
    }
    bool key(string_t &name) {
        Level &object = levels_.back();
        if (!object.keys.insert(name).second) {
            const std::string where = Path();
            throw JsonTextError((where.empty() ? "" : where + ": ") + "\"" + name +
                                "\" is given twice");
        }
        object.key = name;
        return Base::key(name);
    }
    bool end_object() {
        levels_.pop_back();
        return Base::end_object();
    }
    bool start_array(std::size_t length) {
        Entered(false);
        return Base::start_array(length);
    }
    bool end_array() {
        levels_.pop_back();
        return Base::end_array();
    }
    bool null() {
        Counted();
        return Base::null();
    }
    bool boolean(bool value) {
        Counted();
        return Base::boolean(value);
    }
    bool number_integer(number_integer_t value) {
        Counted();
        return Base::number_integer(value);
    }
    bool number_unsigned(number_unsigned_t value) {
        Counted();
        return Base::number_unsigned(value);
    }
    bool number_float(number_float_t value, const string_t &text) {
        Counted();
        return Base::number_float(value, text);
    }
    bool string(string_t &value) {
        Counted();
        return Base::string(value);
    }
    bool binary(binary_t &value) {
        Counted();
        return Base::binary(value);
    }

    bool parse_error(std::size_t position, const std::string &token,
                     const nlohmann::detail::exception &e) {
        // The position is just past the byte that stopped the parser; a number out of range
        // is named where it starts.
        std::size_t at = position == 0 ? 0 : position - 1;
        if (e.id == 406 && token.size() <= position) at = position - token.size();
        throw JsonTextError(Place(text_, at) + ": " + Problem(e, token));
    }

private:
    // An object or array being read: an object's keys so far and its current one, an array's
    // count of values so far.
    struct Level {
        bool object;
        std::set<std::string> keys;
        std::string key;
        std::size_t count = 0;
    };

    // A value begins: within an array, it is the next element.
    void Counted() {
        if (!levels_.empty() && !levels_.back().object) ++levels_.back().count;
    }
    void Entered(bool object) {
        Counted();
        levels_.push_back({object, {}, {}, 0});
    }
    // The path of the innermost object or array, "" at the top.
    std::string Path() const {
        std::string path;
        for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
            const Level &level = levels_[i];
            if (level.object)
                path += (path.empty() ? "" : ".") + level.key;
            else
                path += "[" + std::to_string(level.count - 1) + "]";
        }
        return path;
    }

    const std::string &text_;
    std::vector<Level> levels_;
};
}  // namespace

json ParseJsonText(const std::string &text, bool allowComments) {
    json root;
    PlacedParser parser(root, text);
    json::sax_parse(text, &parser, json::input_format_t::json, true, allowComments);
    return root;
}
