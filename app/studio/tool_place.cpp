/*
 * Converts between the text that names a tool or stack, such as "/objects/2/surfaces/0/shaders/1",
 * and a ToolPlace, and derives from the latter the handler class, item kind and key path. Parse
 * checks the form alone; whether the scene has that item or tool is not tested here. The stack
 * value decides which other fields count: filters use neither list nor item, and surface matters
 * for shaders only.
 */
#include "app/studio/tool_place.h"

#include "app/studio/scene.h"
#include "host/services.h"

namespace {
// Text without a leading slash gives no segments, which Parse refuses. A trailing slash gives an
// empty last segment, which ReadIndex then rejects.
std::vector<std::string> Segments(const std::string &text) {
    std::vector<std::string> segments;
    if (text.empty() || text[0] != '/') return segments;
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        // At the last segment slash is npos, and substr cuts the oversized length to the end of
        // the text.
        segments.push_back(text.substr(start, slash - start));
        if (slash == std::string::npos) return segments;
        start = slash + 1;
    }
}

// An index of the place: digits only. A number too long for any scene is kept as one that no
// scene has, so that it is refused as out of range rather than misread.
bool ReadIndex(const std::string &digits, std::size_t &out) {
    // The empty test is needed: find_first_not_of finds nothing in an empty string, and std::stoul
    // would then throw.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // Nine digits reach 999999999 at most, which fits unsigned long, so std::stoul cannot
    // overflow.
    out = digits.size() > 9 ? static_cast<std::size_t>(-1) : std::stoul(digits);
    return true;
}

bool IsItemList(const std::string &name) {
    return name == "objects" || name == "lights" || name == "cameras";
}
}  // namespace

ToolPlace ToolPlace::Parse(const std::string &text) {
    const std::vector<std::string> s = Segments(text);
    ToolPlace place;
    // The stack's own segments, then at most one index.
    std::size_t used = 0;
    // Sets no stack, relying on a new ToolPlace standing for the filters.
    if (!s.empty() && s[0] == "filters") {
        used = 1;
    } else if (s.size() >= 3 && IsItemList(s[0]) && ReadIndex(s[1], place.item)) {
        place.list = s[0];
        if (s[2] == "motion") {
            place.stack = Stack::Motion;
            used = 3;
        } else if (s[0] == "objects" && s[2] == "replacement") {
            place.stack = Stack::Replacement;
            used = 3;
        } else if (s[0] == "objects" && s.size() >= 5 && s[2] == "surfaces" &&
                   ReadIndex(s[3], place.surface) && s[4] == "shaders") {
            place.stack = Stack::Shaders;
            used = 5;
        }
    }
    // For "/lights/2/motion/1", used is 3 and the fourth segment gives index 1. "/filters/1/2" has
    // a segment too many and is refused. The size test comes before s[used] is read.
    std::size_t index = 0;
    const bool indexed =
        used && !place.single() && s.size() == used + 1 && ReadIndex(s[used], index);
    if (!used || (s.size() != used && !indexed)) {
        throw StudioError(400, "\"" + text + "\" names no tool or tool stack of the scene");
    }
    if (indexed) place.index = index;
    return place;
}

std::string ToolPlace::Text() const {
    std::string text;
    switch (stack) {
        case Stack::Filters: text = "/filters"; break;
        case Stack::Motion: text = "/" + list + "/" + std::to_string(item) + "/motion"; break;
        case Stack::Shaders:
            text = "/objects/" + std::to_string(item) + "/surfaces/" + std::to_string(surface) +
                   "/shaders";
            break;
        case Stack::Replacement: text = "/objects/" + std::to_string(item) + "/replacement"; break;
    }
    // Tests whether an index is held, not its value, so index 0 is written too.
    if (index) text += "/" + std::to_string(*index);
    return text;
}

ToolPlace ToolPlace::StackOf() const {
    ToolPlace stackPlace = *this;
    stackPlace.index.reset();
    return stackPlace;
}

ToolPlace ToolPlace::At(std::size_t k) const {
    ToolPlace other = *this;
    other.index = k;
    return other;
}

HandlerClass ToolPlace::handlerClass() const {
    switch (stack) {
        case Stack::Filters: return HandlerClass::ImageFilter;
        case Stack::Motion: return HandlerClass::ItemMotion;
        case Stack::Shaders: return HandlerClass::Shader;
        case Stack::Replacement: break;
    }
    return HandlerClass::ObjReplacement;
}

// Any other list, including the empty one of a filter place, gives the object kind, so ask only
// for places under an item.
std::int32_t ToolPlace::itemKind() const {
    if (list == "lights") return ItemKindLight;
    if (list == "cameras") return ItemKindCamera;
    return ItemKindObject;
}

const char *ToolPlace::StackKey() const {
    switch (stack) {
        case Stack::Filters: return "filters";
        case Stack::Motion: return "motion";
        case Stack::Shaders: return "shaders";
        case Stack::Replacement: break;
    }
    return "replacement";
}

// Filters belong to the scene itself, so their item path is empty.
std::vector<std::string> ToolPlace::ItemPath() const {
    std::vector<std::string> path;
    if (stack == Stack::Filters) return path;
    path = {list, std::to_string(item)};
    if (stack == Stack::Shaders) {
        path.push_back("surfaces");
        path.push_back(std::to_string(surface));
    }
    return path;
}

std::vector<std::string> ToolPlace::StackPath() const {
    std::vector<std::string> path = ItemPath();
    path.push_back(StackKey());
    return path;
}

// Without an index this equals StackPath; "/filters/1" gives "filters", "1".
std::vector<std::string> ToolPlace::ToolPath() const {
    std::vector<std::string> path = StackPath();
    if (index) path.push_back(std::to_string(*index));
    return path;
}
