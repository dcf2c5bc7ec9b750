// Lighter shader: lights a surface with its own model instead of the host's. Each light is
// shaded with one of three rows of settings chosen by name fragments (tags) of the light, an
// ambient term is added, and the sample goes back fully self-lit.
#pragma once

#include <cstdint>
#include <string>

#include "common/text_string.h"
#include "host/module.h"

// One row of settings. Percentages and degrees outside a render, fractions and radians
// between init and cleanup.
struct LightSettings {
    TextString tag;      // selects lights for this row; unused in the default row
    TextString exclude;  // tagged rows: ends the light walk; default row: skips the light
    float phase = 0.0f;
    float contrast = 0.0f;
    float scale = 100.0f;
    float transmittance = 0.0f;
    float specular = 0.0f;  // tagged rows only
    std::uint32_t preventOverBrightness = 0;
    std::uint32_t glossiness = 64;  // the integer highlight exponent; tagged rows only
    std::uint32_t useCustomSpecular = 0;
    std::uint16_t customSpecular[3] = {255, 255, 255};
};

struct LighterInstance {
    double time = 0.0;  // the last newTime; the host's ambient colour is asked for at it
    LightSettings defaultLight;
    LightSettings light1;
    LightSettings light2;
    float ambientIntensity = 25.0f;  // percent; a fraction 0 ... 1 between init and cleanup
    std::uint16_t useCustomAmbient = 0;
    std::uint16_t customAmbient[3] = {255, 255, 255};
};

// The stored-settings text: ambient fields, then the rows light1, light2, defaultLight.
// Configuration files hold the same text.
std::string LighterText(const LighterInstance &lighter);

// Reads the stored-settings text into the instance; reading stops at the first field that
// fails, leaving the numbers from there on as they were and emptying the texts.
void ReadLighterText(LighterInstance &lighter, const char *text);

// Init's conversions and clamps of one row, and of the ambient intensity.
void PrepareLightSettings(LightSettings &row);
float PrepareAmbientIntensity(float percent);

// A highlight's level and exponent: the surface's (all rounded to single precision) or the
// row's own (the integer glossiness).
struct Highlight {
    double level;
    double exponent;
    bool fromSurface;
};

// Adds one light to the accumulator: the diffuse cosine shaped by the row's phase, contrast,
// transmittance and cap, and the highlight from ch. lightColor may be scaled.
void ShadeLight(const LightSettings &row, double nl, double accumulator[3], const double color[3],
                double lightColor[3], double diffuse, double ch, const Highlight &highlight);

std::int32_t ActivateLighterShader(std::int32_t version, HostGlobalFunc global, void *local,
                                   void *serverData);
