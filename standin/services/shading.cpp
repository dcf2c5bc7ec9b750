/*
 * Turns a JSON object into a ShadingSample, runs samples through one shader instance, and writes a
 * sample back out as JSON. SampleFromJson rejects unknown keys first, then reads the rest through
 * small typed readers that throw HostError. ShadeSamples changes the samples in place, so the
 * caller prints the same objects it passed in. An object is a name in the JSON and an id in the
 * sample, so reading and printing need the same scene. Shading sets the current host's time and
 * leaves it set.
 */
#include "standin/services/shading.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "standin/base/json_text.h"
#include "standin/services/host.h"

using nlohmann::json;

namespace {
// A missing key reads as 0, but a key that is present with another type, null included, throws.
double NumberKey(const json &root, const char *key) {
    if (!root.contains(key)) return 0.0;
    const json &value = root[key];
    if (!value.is_number())
        throw HostError(std::string("sample key \"") + key + "\": expected a number");
    return value.get<double>();
}

// Leaves out as it was when the key is missing, so whatever the caller put there is the default.
void VectorKey(const json &root, const char *key, double out[3]) {
    if (!root.contains(key)) return;
    const json &value = root[key];
    if (!value.is_array() || value.size() != 3) {
        throw HostError(std::string("sample key \"") + key +
                        "\": expected an array of three numbers");
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!value[i].is_number()) {
            throw HostError(std::string("sample key \"") + key +
                            "\": expected an array of three numbers");
        }
        out[i] = value[i].get<double>();
    }
}

std::int32_t PixelKey(const json &root, const char *key) {
    const double v = NumberKey(root, key);
    // The range is tested while the value is still a double, because converting one that does not
    // fit to an integer is undefined. 3.0 passes, 3.5 fails since its floor is 3, and 2147483648
    // fails the upper bound.
    if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) {
        throw HostError(std::string("sample key \"") + key + "\": expected a 32-bit integer");
    }
    return static_cast<std::int32_t>(v);
}

std::string JsonVector(const double v[3]) {
    return "[" + JsonNumber(v[0]) + ", " + JsonNumber(v[1]) + ", " + JsonNumber(v[2]) + "]";
}

// Going through the JSON library escapes quotes, backslashes and control characters in a name.
std::string JsonString(const std::string &text) { return json(text).dump(); }
}  // namespace

std::string JsonNumber(double value) {
    // JSON has no literal for infinities or NaN, so they are written as quoted strings.
    if (!std::isfinite(value))
        return std::isnan(value) ? "\"nan\"" : value > 0 ? "\"inf\"" : "\"-inf\"";
    // Seventeen significant digits identify a double exactly, which is why 0.1 prints as
    // 0.10000000000000001. The longest result has a sign, 17 digits, a point and a five-character
    // exponent, 24 characters in all, so the buffer has room.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

ShadingSample SampleFromJson(const std::string &text, const Scene &scene) {
    json root;
    try {
        root = ParseJsonText(text, false);
    } catch (const JsonTextError &e) {
        throw HostError(std::string("--sample: ") + e.what());
    }
    if (!root.is_object()) throw HostError("the sample must be a JSON object");
    static const char *const known[] = {
        "x",     "y",          "position", "source",   "cosine", "object",       "normal",
        "color", "luminosity", "diffuse",  "specular", "mirror", "transparency", "roughness"};
    // Without this pass a misspelled key would go unnoticed and its value would silently stay at
    // the default.
    for (const auto &entry : root.items()) {
        bool found = false;
        for (const char *key : known) found = found || entry.key() == key;
        if (!found) throw HostError("unknown sample key \"" + entry.key() + "\"");
    }
    // Zeroes the whole sample, which gives the vectors and the object id their values when their
    // keys are missing.
    ShadingSample s{};
    s.pixelX = PixelKey(root, "x");
    s.pixelY = PixelKey(root, "y");
    VectorKey(root, "position", s.worldPosition);
    VectorKey(root, "source", s.raySource);
    s.cosine = NumberKey(root, "cosine");
    if (root.contains("object")) {
        if (!root["object"].is_string())
            throw HostError("sample key \"object\": expected an object's name");
        const std::string name = root["object"].get<std::string>();
        // Only objects are searched, so the name of a light or camera is refused like an unknown
        // one.
        const SceneItem *item = scene.FindByName(ItemKindObject, name);
        if (!item)
            throw HostError("sample key \"object\": the scene has no object \"" + name + "\"");
        s.object = item->id;
    }
    // Has to come before the key is read; together with the zeroed x and y it makes the default
    // (0, 0, -1).
    s.normal[2] = -1.0;
    VectorKey(root, "normal", s.normal);
    VectorKey(root, "color", s.color);
    s.luminosity = NumberKey(root, "luminosity");
    s.diffuse = NumberKey(root, "diffuse");
    s.specular = NumberKey(root, "specular");
    s.mirror = NumberKey(root, "mirror");
    s.transparency = NumberKey(root, "transparency");
    s.roughness = NumberKey(root, "roughness");
    s.illuminate = HostIlluminate;
    s.rayTrace = HostRayTrace;
    return s;
}

std::string SampleToJson(const ShadingSample &s, std::uint32_t flags, const Scene &scene) {
    // An id the scene does not hold finds nothing and is printed as null.
    const SceneItem *object = scene.Find(s.object);
    std::ostringstream out;
    out << "{\"x\": " << s.pixelX << ", \"y\": " << s.pixelY
        << ", \"position\": " << JsonVector(s.worldPosition)
        << ", \"source\": " << JsonVector(s.raySource) << ", \"cosine\": " << JsonNumber(s.cosine)
        << ", \"object\": " << (object ? JsonString(object->name) : "null")
        << ", \"normal\": " << JsonVector(s.normal) << ", \"color\": " << JsonVector(s.color)
        << ", \"luminosity\": " << JsonNumber(s.luminosity)
        << ", \"diffuse\": " << JsonNumber(s.diffuse)
        << ", \"specular\": " << JsonNumber(s.specular) << ", \"mirror\": " << JsonNumber(s.mirror)
        << ", \"transparency\": " << JsonNumber(s.transparency)
        << ", \"roughness\": " << JsonNumber(s.roughness) << ", \"flags\": " << flags << "}";
    return out.str();
}

// One instance serves all the samples, so anything the shader keeps between evaluate calls carries
// over from one sample to the next. OwnedInstance destroys it on leaving the function, after
// cleanup.
std::uint32_t ShadeSamples(const Handler &shader, const std::vector<std::string> &records,
                           std::vector<ShadingSample> &samples, double time) {
    OwnedInstance instance(shader, shader.CreateRequired("the shader"));
    shader.Load(instance.get(), records);
    shader.Init(instance.get());
    // Set before newTime, so that a shader asking the host for the time gets the same value as the
    // argument.
    CurrentHost().time = time;
    shader.NewTime(instance.get(), 0, time);
    for (ShadingSample &sample : samples) shader.Evaluate(instance.get(), sample);
    // Asked for while the instance is still initialised, before cleanup.
    const std::uint32_t flags = shader.Flags(instance.get());
    shader.Cleanup(instance.get());
    return flags;
}

std::uint32_t ShadeOnce(const Handler &shader, const std::vector<std::string> &records,
                        ShadingSample &sample) {
    // Works on a copy, so the caller's sample is unchanged if shading throws.
    std::vector<ShadingSample> samples{sample};
    const std::uint32_t flags = ShadeSamples(shader, records, samples);
    sample = samples[0];
    return flags;
}
