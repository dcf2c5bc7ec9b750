// The scene file reader: a JSON scene, checked key by key, into the scene model; every
// problem a SceneError that names its place in the file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "standin/base/files.h"
#include "standin/base/json_text.h"
#include "standin/module/records.h"
#include "standin/scene/scene.h"

using nlohmann::json;

namespace {
// Marked noreturn so that a function can end in a call to it with no return statement after it, as
// ReadLightType and SettingText do. The place comes first: a where of "lights[0].cone" gives
// "lights[0].cone: expected a number".
[[noreturn]] void Fail(const std::string &where, const std::string &what) {
    throw SceneError(where + ": " + what);
}

// Integers and fractions both count as numbers, a number in quotes does not: 5 and 5.0 pass, "5"
// fails. LightNumber, Vector and Integer build on this function, so none of them has to deal with
// an infinity or a NaN.
double Number(const json &value, const std::string &where) {
    if (!value.is_number()) Fail(where, "expected a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) Fail(where, "expected a finite number");
    return number;
}

// A light's value, which the host hands on in single precision: a larger one would become
// infinite there, and its light not a number.
double LightNumber(const json &value, const std::string &where) {
    const double number = Number(value, where);
    // The comparison is made in double precision, before any narrowing: 1e38 passes, 1e39 is
    // refused.
    if (std::fabs(number) > std::numeric_limits<float>::max())
        Fail(where, "must lie within single precision (±3.40282e+38)");
    return number;
}

Vec3 Vector(const json &value, const std::string &where) {
    // The length is checked before the indexing below, because operator[] on a const json array
    // does not check its bounds.
    if (!value.is_array() || value.size() != 3) Fail(where, "expected an array of three numbers");
    return {Number(value[0], where + "[0]"), Number(value[1], where + "[1]"),
            Number(value[2], where + "[2]")};
}

// A colour: three numbers from 0 to 1. One above 1 is refused, with the 0-to-1 value it stands
// for when it looks like a 0-to-255 one (204 as 0.8).
Vec3 Colour(const json &value, const std::string &where) {
    // Vector has already refused whatever is not three finite numbers, so the loop only judges the
    // range. The first component outside it ends the read.
    const Vec3 colour = Vector(value, where);
    for (int i = 0; i < 3; ++i) {
        const double c = colour[i];
        if (c >= 0 && c <= 1) continue;
        std::string hint;
        // A negative value or one above 255 gets the plain range message, since dividing -0.2 or
        // 300 by 255 would not bring it into 0 to 1.
        if (c > 1 && c <= 255) {
            char given[32], scaled[32];
            std::snprintf(given, sizeof given, "%g", c);
            std::snprintf(scaled, sizeof scaled, "%.3g", c / 255);
            hint = std::string("; ") + given + " looks like 0-255: " + scaled;
        }
        // The component's index is part of the place: 128 as the second number of the ambient
        // colour gives "scene.ambient[1]: colours run 0 to 1; 128 looks like 0-255: 0.502".
        Fail(where + "[" + std::to_string(i) + "]", "colours run 0 to 1" + hint);
    }
    return colour;
}

std::string Text(const json &value, const std::string &where) {
    if (!value.is_string()) Fail(where, "expected a string");
    return value.get<std::string>();
}

std::int32_t Integer(const json &value, const std::string &where) {
    const double number = Number(value, where);
    // The range must be tested before the cast below, because converting a double that does not
    // fit the integer type is undefined. Whole numbers written as fractions pass: 24.0 becomes 24,
    // while 24.5 differs from its floor, 24, and fails.
    if (number != std::floor(number) || number < -2147483648.0 || number > 2147483647.0) {
        Fail(where, "expected a 32-bit integer");
    }
    return static_cast<std::int32_t>(number);
}

void RequireObject(const json &value, const std::string &where) {
    if (!value.is_object()) Fail(where, "expected an object");
}

// An object whose keys are all among `known`: a misspelt key is an error, not ignored.
void RequireObject(const json &value, const std::string &where,
                   std::initializer_list<const char *> known) {
    // The type is checked first because items() also walks arrays, with the indexes as keys; an
    // array would otherwise be reported as having an unknown key "0".
    RequireObject(value, where);
    for (const auto &entry : value.items()) {
        bool found = false;
        for (const char *key : known) found = found || entry.key() == key;
        if (!found) Fail(where, "unknown key \"" + entry.key() + "\"");
    }
}

// Starts from a copy of base, so whatever the JSON leaves out, the frame included, keeps the
// base's value. Key names are not checked here; the callers have done that with RequireObject.
MotionKey ReadKey(const json &value, const std::string &where, const MotionKey &base) {
    MotionKey key = base;
    if (value.contains("frame")) key.frame = Number(value["frame"], where + ".frame");
    if (value.contains("position")) key.position = Vector(value["position"], where + ".position");
    if (value.contains("rotation")) key.rotation = Vector(value["rotation"], where + ".rotation");
    if (value.contains("scale")) key.scale = Vector(value["scale"], where + ".scale");
    return key;
}

// Keys from "keys", or one key from the item's own position/rotation/scale.
std::vector<MotionKey> ReadKeys(const json &value, const std::string &where) {
    std::vector<MotionKey> keys;
    // "keys" takes precedence: the item's own position, rotation and scale are looked at only when
    // it is absent. With none of the four the list comes back empty.
    if (value.contains("keys")) {
        const json &list = value["keys"];
        if (!list.is_array()) Fail(where + ".keys", "expected an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = where + ".keys[" + std::to_string(i) + "]";
            RequireObject(list[i], at, {"frame", "position", "rotation", "scale"});
            // Each key builds on the one listed before it in the file, not the one before it in
            // time, as sorting comes later. After {"frame": 0, "position": [1, 2, 3]}, a key
            // {"frame": 10, "scale": [2, 2, 2]} also has the position 1, 2, 3.
            keys.push_back(ReadKey(list[i], at, keys.empty() ? MotionKey() : keys.back()));
        }
    } else if (value.contains("position") || value.contains("rotation") ||
               value.contains("scale")) {
        // The frame stays at MotionKey's default here, because ReadItem does not accept a "frame"
        // key on the item itself.
        keys.push_back(ReadKey(value, where, MotionKey()));
    }
    // The file may list its keys in any order; the result rises by frame. The sort is stable so
    // that keys on the same frame, such as one that left its frame out and took over the previous
    // one, stay in file order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const MotionKey &a, const MotionKey &b) { return a.frame < b.frame; });
    return keys;
}

// The match is exact, case included: "spot" is accepted, "Spot" is not.
LightType ReadLightType(const json &value, const std::string &where) {
    const std::string type = Text(value, where);
    if (type == "distant") return LightType::Distant;
    if (type == "point") return LightType::Point;
    if (type == "spot") return LightType::Spot;
    Fail(where, "unknown light type \"" + type + "\" (distant, point or spot)");
}

// Each string is turned into bytes by BytesFromText and kept in a std::string, which can hold zero
// bytes. One that cannot be converted ends the read, with the problem reported against its own
// index.
std::vector<std::string> Records(const json &value, const std::string &where) {
    if (!value.is_array()) Fail(where, "expected an array of strings");
    std::vector<std::string> records;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        std::string bytes, problem;
        if (!BytesFromText(Text(value[i], at), bytes, problem)) Fail(at, problem);
        records.push_back(std::move(bytes));
    }
    return records;
}

// A setting's value as a panel script takes it: text as it is, a number as JSON writes it,
// true and false as 1 and 0, a colour [R, G, B] as "R,G,B".
std::string SettingText(const json &value, const std::string &where) {
    // A string is returned through get, not dump(), which would put quotes around it.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number()) return value.dump();
    // Only the count and the types are checked, not the 0 to 1 range that Colour insists on: [255,
    // 128, 0] becomes "255,128,0".
    if (value.is_array() && value.size() == 3 &&
        std::all_of(value.begin(), value.end(), [](const json &v) { return v.is_number(); })) {
        return value[0].dump() + "," + value[1].dump() + "," + value[2].dump();
    }
    Fail(where, "expected text, a number, true or false, or [R, G, B]");
}

// {"LABEL": VALUE, ...}: a tool's settings by the labels of its panel.
std::vector<std::pair<std::string, std::string>> Settings(const json &value,
                                                          const std::string &where) {
    if (!value.is_object()) Fail(where, "expected an object of LABEL: VALUE");
    std::vector<std::pair<std::string, std::string>> settings;
    // nlohmann's json keeps the members of an object sorted by key, so the settings come out in
    // the order of their labels, not in the order of the file.
    for (const auto &[label, setting] : value.items()) {
        settings.emplace_back(label, SettingText(setting, where + "[\"" + label + "\"]"));
    }
    return settings;
}

// {"server": NAME, "records": [TEXT, ...], "settings": {LABEL: VALUE, ...}}; records and
// settings may be left out.
ServerUse ReadServerUse(const json &value, const std::string &where) {
    RequireObject(value, where, {"server", "records", "settings"});
    ServerUse use;
    // The place, for instance "objects[0].motion[1]", is stored with the use, so it is still known
    // once the JSON is gone.
    use.where = where;
    if (!value.contains("server")) Fail(where, "missing \"server\"");
    use.server = Text(value["server"], where + ".server");
    if (value.contains("records")) use.records = Records(value["records"], where + ".records");
    if (value.contains("settings")) use.settings = Settings(value["settings"], where + ".settings");
    return use;
}

// Reads the motion handlers of an item, the shaders of a surface and the filters of the scene
// alike, and keeps the order of the list. An empty array is accepted and gives an empty list.
std::vector<ServerUse> ReadServerUses(const json &value, const std::string &where) {
    if (!value.is_array()) Fail(where, "expected an array");
    std::vector<ServerUse> uses;
    for (std::size_t i = 0; i < value.size(); ++i) {
        uses.push_back(ReadServerUse(value[i], where + "[" + std::to_string(i) + "]"));
    }
    return uses;
}

// A texture: its channel and kind, then the kind's settings.
Texture ReadTexture(const json &value, const std::string &where) {
    RequireObject(value, where,
                  {"channel", "type", "value", "color", "center", "size", "axis", "amount",
                   "contrast", "octaves", "lineWidth", "image"});
    static const std::map<std::string, TextureChannel> channels = {
        {"color", TextureChannel::Color},     {"luminosity", TextureChannel::Luminosity},
        {"diffuse", TextureChannel::Diffuse}, {"specular", TextureChannel::Specular},
        {"mirror", TextureChannel::Mirror},   {"transparency", TextureChannel::Transparency}};
    static const std::map<std::string, TextureKind> kinds = {{"noise", TextureKind::Noise},
                                                             {"stripes", TextureKind::Stripes},
                                                             {"grid", TextureKind::Grid},
                                                             {"image", TextureKind::Image}};
    Texture t;
    // Looks the text of a key up in a table of names and stores the match, for the enum fields and
    // the int axis alike. A missing key is an error here, so an optional one has to be tested with
    // contains before the call, as "axis" is below.
    const auto pick = [&](const char *key, const auto &names, auto &field) {
        if (!value.contains(key)) Fail(where, std::string("missing \"") + key + "\"");
        const std::string name = Text(value[key], where + "." + key);
        const auto found = names.find(name);
        if (found == names.end()) {
            Fail(where + "." + key, "unknown " + std::string(key) + " \"" + name + "\"");
        }
        field = found->second;
    };
    pick("channel", channels, t.channel);
    pick("type", kinds, t.kind);
    if (value.contains("color")) t.value = Colour(value["color"], where + ".color");
    // Read after "color", so "value" wins where both are given. It fills all three components
    // because ApplyTextures uses value[0] on a scalar channel and the whole vector on the colour:
    // 0.5 is the number 0.5 on the one and a mid grey on the other. Unlike "color" it is not held
    // to 0 to 1.
    if (value.contains("value")) {
        const double v = Number(value["value"], where + ".value");
        t.value = {v, v, v};
    }
    if (value.contains("center")) t.center = Vector(value["center"], where + ".center");
    // A component of 0 is accepted: Local then puts the point at 0 on that axis instead of
    // dividing by it, so the pattern does not vary along it.
    if (value.contains("size")) t.size = Vector(value["size"], where + ".size");
    if (value.contains("axis")) {
        static const std::map<std::string, int> axes = {{"x", 0}, {"y", 1}, {"z", 2}};
        pick("axis", axes, t.axis);
    }
    // Neither this nor "lineWidth" is range-checked here, since both are clamped to 0 to 1 where
    // they are used, in ApplyTextures and TextureCoverage.
    if (value.contains("amount")) t.amount = Number(value["amount"], where + ".amount");
    if (value.contains("contrast")) t.contrast = Number(value["contrast"], where + ".contrast");
    if (value.contains("octaves")) {
        t.octaves = Integer(value["octaves"], where + ".octaves");
        // These are the limits FractalNoise clamps to. Refusing the number here means that a scene
        // asking for 20 gets an error instead of silently getting 16.
        if (t.octaves < 1 || t.octaves > 16) Fail(where + ".octaves", "must be 1 to 16");
    }
    if (value.contains("lineWidth")) t.lineWidth = Number(value["lineWidth"], where + ".lineWidth");
    if (value.contains("image")) t.imageFile = Text(value["image"], where + ".image");
    // The two sides must agree: an image texture needs a file name that is not empty, and the
    // other kinds must not have one. A "noise" texture with "image": "wood.png" fails, and so does
    // an "image" texture without that key.
    if ((t.kind == TextureKind::Image) != !t.imageFile.empty()) {
        Fail(where, "an image texture, and only it, names an \"image\" file");
    }
    return t;
}

SurfaceSettings ReadSurface(const json &value, const std::string &where) {
    RequireObject(value, where,
                  {"name", "color", "luminosity", "diffuse", "specular", "glossiness", "mirror",
                   "transparency", "smoothing", "textures", "shaders"});
    SurfaceSettings s;
    if (!value.contains("name")) Fail(where, "missing \"name\"");
    s.name = Text(value["name"], where + ".name");
    if (value.contains("color")) s.color = Colour(value["color"], where + ".color");
    // Pairs each key with the address of the optional it fills, so that one loop serves them all.
    // A key the file leaves out does not touch its optional, which keeps "not given" apart from 0.
    // The pointers lead into the local s, so the table must not outlive it.
    const std::pair<const char *, std::optional<double> *> numbers[] = {
        {"luminosity", &s.luminosity}, {"diffuse", &s.diffuse}, {"specular", &s.specular},
        {"glossiness", &s.glossiness}, {"mirror", &s.mirror},   {"transparency", &s.transparency}};
    for (const auto &[key, field] : numbers) {
        if (value.contains(key)) *field = Number(value[key], where + "." + key);
    }
    if (value.contains("smoothing")) {
        if (!value["smoothing"].is_boolean()) Fail(where + ".smoothing", "expected true or false");
        s.smoothing = value["smoothing"].get<bool>();
    }
    if (value.contains("textures")) {
        const json &list = value["textures"];
        if (!list.is_array()) Fail(where + ".textures", "expected a list");
        // The order of the list matters and is kept: ApplyTextures lays each texture over the
        // result of the ones before it, so of two images on the colour channel with an amount of 1
        // only the last shows.
        for (std::size_t i = 0; i < list.size(); ++i) {
            s.textures.push_back(
                ReadTexture(list[i], where + ".textures[" + std::to_string(i) + "]"));
        }
    }
    if (value.contains("shaders")) s.shaders = ReadServerUses(value["shaders"], where + ".shaders");
    return s;
}

void ReadMesh(const json &value, SceneItem &item, const std::string &where) {
    RequireObject(value, where, {"primitive", "size", "file"});
    // Equal answers mean that both keys are there or neither is; exactly one of them must be
    // given.
    if (value.contains("primitive") == value.contains("file")) {
        Fail(where, "give either \"primitive\" or \"file\"");
    }
    if (value.contains("primitive")) {
        item.primitive = Text(value["primitive"], where + ".primitive");
        static const char *const primitives[] = {"plane", "box", "sphere", "disc"};
        // The elements are C strings and the value is a std::string, so the comparison is by
        // content and not by address.
        if (std::find(std::begin(primitives), std::end(primitives), item.primitive) ==
            std::end(primitives)) {
            Fail(where + ".primitive",
                 "unknown primitive \"" + item.primitive + "\" (plane, box, sphere or disc)");
        }
    }
    if (value.contains("file")) item.meshFile = Text(value["file"], where + ".file");
    if (value.contains("size")) {
        item.primitiveSize = Number(value["size"], where + ".size");
        if (item.primitiveSize <= 0) Fail(where + ".size", "must be above 0");
    }
}

// The kind is not written on the item; it follows from the list the item stands in. It picks the
// allowed keys first, so that a key of another kind, such as "zoom" on a light, is reported as
// unknown and not dropped. Then come the keys shared by the kinds, and after those the ones of a
// single kind. Only the name is required.
SceneItem ReadItem(const json &value, std::int32_t kind, const std::string &where) {
    switch (kind) {
        case ItemKindObject:
            RequireObject(value, where,
                          {"name", "keys", "position", "rotation", "scale", "parent", "motion",
                           "replacement", "mesh", "surfaces", "unseenByRays"});
            break;
        case ItemKindLight:
            RequireObject(value, where,
                          {"name", "keys", "position", "rotation", "scale", "parent", "motion",
                           "type", "color", "intensity", "flags", "shadows", "cone"});
            break;
        // Whatever is neither an object nor a light is held to the keys of a camera, so a new kind
        // needs a case of its own above.
        default:
            RequireObject(
                value, where,
                {"name", "keys", "position", "rotation", "scale", "parent", "motion", "zoom"});
    }
    SceneItem item;
    item.kind = kind;
    if (!value.contains("name")) Fail(where, "missing \"name\"");
    item.name = Text(value["name"], where + ".name");
    item.keys = ReadKeys(value, where);
    // Only the name is kept at this point, as the parent may stand further down in the file;
    // FromJson has the names resolved at the end.
    if (value.contains("parent")) item.parentName = Text(value["parent"], where + ".parent");
    if (value.contains("motion"))
        item.motionHandlers = ReadServerUses(value["motion"], where + ".motion");
    if (value.contains("replacement")) {
        if (kind != ItemKindObject) Fail(where + ".replacement", "only objects are replaced");
        item.replacement = ReadServerUse(value["replacement"], where + ".replacement");
    }
    if (kind == ItemKindLight) {
        if (value.contains("type")) item.lightType = ReadLightType(value["type"], where + ".type");
        if (value.contains("color")) item.color = Colour(value["color"], where + ".color");
        if (value.contains("intensity")) {
            item.intensity = LightNumber(value["intensity"], where + ".intensity");
        }
        if (value.contains("flags")) {
            // Integer is signed, so a value that sets the top bit has to be written as a negative
            // number: -2147483648 becomes 0x80000000, while 2147483648 is refused.
            item.flags = static_cast<std::uint32_t>(Integer(value["flags"], where + ".flags"));
        }
        if (value.contains("shadows")) {
            if (!value["shadows"].is_boolean()) Fail(where + ".shadows", "expected true or false");
            item.shadows = value["shadows"].get<bool>();
        }
        if (value.contains("cone")) item.coneAngle = Number(value["cone"], where + ".cone");
    }
    if (kind == ItemKindObject && value.contains("mesh"))
        ReadMesh(value["mesh"], item, where + ".mesh");
    if (value.contains("unseenByRays")) {
        if (!value["unseenByRays"].is_boolean())
            Fail(where + ".unseenByRays", "expected true or false");
        item.unseenByRays = value["unseenByRays"].get<bool>();
    }
    if (kind == ItemKindObject && value.contains("surfaces")) {
        const json &list = value["surfaces"];
        if (!list.is_array()) Fail(where + ".surfaces", "expected an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
            item.surfaces.push_back(
                ReadSurface(list[i], where + ".surfaces[" + std::to_string(i) + "]"));
        }
    }
    if (kind == ItemKindCamera && value.contains("zoom")) {
        item.zoom = Number(value["zoom"], where + ".zoom");
    }
    return item;
}

// Fills s in place: a key the file leaves out keeps the value s came with.
void ReadSettings(const json &value, SceneSettings &s) {
    const std::string where = "scene";
    RequireObject(value, where,
                  {"file", "firstFrame", "lastFrame", "fps", "width", "height", "ambient",
                   "background", "contentDirectory", "alpha"});
    if (value.contains("file")) s.filename = Text(value["file"], where + ".file");
    if (value.contains("firstFrame"))
        s.firstFrame = Integer(value["firstFrame"], where + ".firstFrame");
    if (value.contains("lastFrame"))
        s.lastFrame = Integer(value["lastFrame"], where + ".lastFrame");
    if (value.contains("fps")) {
        s.framesPerSecond = Number(value["fps"], where + ".fps");
        if (s.framesPerSecond <= 0) Fail(where + ".fps", "must be above 0");
    }
    if (value.contains("width")) s.width = Integer(value["width"], where + ".width");
    if (value.contains("height")) s.height = Integer(value["height"], where + ".height");
    // Tested after both sizes are read and whether or not the file gives them, so the limits hold
    // for the values s came with too. 16384 passes, 16385 does not.
    if (s.width < 1 || s.height < 1 || s.width > 16384 || s.height > 16384) {
        Fail(where, "image size must be 1 to 16384 pixels each way");
    }
    if (value.contains("ambient")) s.ambient = Colour(value["ambient"], where + ".ambient");
    if (value.contains("background")) {
        s.background = Colour(value["background"], where + ".background");
    }
    if (value.contains("contentDirectory")) {
        s.contentDirectory = Text(value["contentDirectory"], where + ".contentDirectory");
    }
    if (value.contains("alpha")) {
        if (!value["alpha"].is_boolean()) Fail(where + ".alpha", "expected true or false");
        s.alpha = value["alpha"].get<bool>();
    }
}
}  // namespace

// Works on the text alone: the scene's path stays unset and file names stay as written, both of
// which Parse sees to afterwards.
Scene Scene::FromJson(const std::string &text) {
    json root;
    try {
        root = ParseJsonText(text, true);  // comments allowed
    } catch (const JsonTextError &e) {
        // Turned into a SceneError so that callers have one type to catch for bad JSON and for a
        // bad scene.
        throw SceneError(e.what());
    }
    if (!root.is_object()) throw SceneError("the scene must be a JSON object");
    RequireObject(root, "scene file", {"scene", "objects", "lights", "cameras", "filters"});
    Scene scene;
    if (root.contains("scene")) ReadSettings(root["scene"], scene.settings);
    const std::pair<const char *, std::int32_t> lists[] = {
        {"objects", ItemKindObject}, {"lights", ItemKindLight}, {"cameras", ItemKindCamera}};
    // The lists are read in this fixed order, whatever their order in the file. The key also
    // begins the place in messages: the third light is "lights[2]".
    for (const auto &[key, kind] : lists) {
        if (!root.contains(key)) continue;
        const json &list = root[key];
        if (!list.is_array()) throw SceneError(std::string(key) + ": expected an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
            scene.Add(ReadItem(list[i], kind, std::string(key) + "[" + std::to_string(i) + "]"));
        }
    }
    if (root.contains("filters")) scene.filters = ReadServerUses(root["filters"], "filters");
    // Has to follow the loop, so that the items of all three lists are there when parents are
    // looked up by name.
    scene.ResolveParents();
    return scene;
}

// A file that cannot be read gives a SceneError with FileError's own message; only faults in the
// text get the path put in front, by Parse.
Scene Scene::Load(const std::string &path) {
    std::string text;
    try {
        text = ReadWholeFile(path);
    } catch (const FileError &e) {
        throw SceneError(e.what());
    }
    return Parse(text, path);
}

// Does not open path: it serves only as the prefix of messages, as the scene's recorded path and
// as the source of the folder. Text that is not on disk can therefore be read as if it stood
// there.
Scene Scene::Parse(const std::string &text, const std::string &path) {
    Scene scene;
    try {
        scene = FromJson(text);
    } catch (const SceneError &e) {
        // Puts the file in front of the place, as in "room.json: objects[0]: missing "name"".
        throw SceneError(path + ": " + e.what());
    }
    scene.path = path;
    // Mesh files are named relative to the scene file's folder.
    const std::string folder = FolderOf(path);
    // The folder goes straight in front of the name with no slash added, so it has to end in one.
    // Names that begin with a slash stay as they are, and an empty one means that no file was
    // given. The names in scene.settings are left alone here; the host completes them when a tool
    // asks.
    for (SceneItem &object : scene.objects_) {
        if (!object.meshFile.empty() && object.meshFile[0] != '/')
            object.meshFile = folder + object.meshFile;
        for (SurfaceSettings &surface : object.surfaces) {
            for (Texture &texture : surface.textures) {
                if (!texture.imageFile.empty() && texture.imageFile[0] != '/') {
                    texture.imageFile = folder + texture.imageFile;
                }
            }
        }
    }
    return scene;
}
