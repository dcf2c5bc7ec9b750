#include "shaders/lighter_preview.h"

#include <cmath>

#include "common/memory.h"
#include "common/panel_controls.h"
#include "common/vector3.h"
#include "module/global.h"
#include "shaders/lighter.h"
#include "shaders/lighter_panel.h"

namespace {

constexpr double OneOver255 = 0.00392156862745098;
constexpr double PreviewRoughness = 0.015625;  // a highlight exponent of 64
constexpr std::int32_t Centre = 24;
constexpr std::int32_t RadiusSquared = 529;  // 23 pixels
constexpr std::int32_t CheckerSize = 5;

// The preview's surface, taken from the four controls after the area.
struct PreviewSurface {
    double color[3];
    double diffuse;
    double specular;
    std::int32_t checkers;
};

PreviewSurface ReadSurface(const PanelServices *panels, PanelId panel, PanelControl *area) {
    PanelControl *diffuse = panels->nextControl(panel, area);
    PanelControl *specular = diffuse ? panels->nextControl(panel, diffuse) : nullptr;
    PanelControl *color = specular ? panels->nextControl(panel, specular) : nullptr;
    PanelControl *checkers = color ? panels->nextControl(panel, color) : nullptr;
    PreviewSurface surface{};
    std::int32_t rgb[3];
    GetRgb(color, rgb);
    for (int i = 0; i < 3; ++i) surface.color[i] = rgb[i] * OneOver255;
    surface.diffuse = GetNumber(diffuse) * 0.01;
    surface.specular = GetNumber(specular) * 0.01;
    surface.checkers = GetInteger(checkers);
    return surface;
}

// The ball's normal at a pixel: (0, 0, -1) turned out towards the rim, facing the viewer.
Vector3 BallNormal(std::int32_t dx, std::int32_t dy, std::int32_t r2) {
    Vector3 normal(0.0, 0.0, -1.0);
    normal.RotateX(std::sqrt(static_cast<double>(r2)) * 0.043478260869565216 * 90.0);
    normal.RotateZ(std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * 180.0 /
                   3.141592653589793);
    return normal;
}

// One ball pixel lit by the fixed light through the default row, plus the ambient term.
void ShadePixel(const LighterInstance &lighter, const PreviewSurface &surface,
                const Vector3 &normal, double result[3]) {
    static const Vector3 light(0.577350269, -0.577350269, 0.577350269);
    static const Vector3 view(0.0, 0.0, 1.0);
    double accumulator[3] = {0.0, 0.0, 0.0};
    double lightColor[3] = {1.0, 1.0, 1.0};

    // L and V enter with evaluation's signs reversed: H and ch are negated, and the even
    // exponent 64 gives the same highlight.
    const double nl = normal.Dot(light);
    Vector3 halfway = light.Midpoint(view);
    const double length = halfway.Length();
    const double ch = length == 0.0 ? 0.0 : halfway.Dot(normal) / length;
    const Highlight highlight{surface.specular, 1.0 / PreviewRoughness, true};
    ShadeLight(lighter.defaultLight, nl, accumulator, surface.color, lightColor, surface.diffuse,
               ch, highlight);

    const double ds = surface.diffuse;
    if (lighter.useCustomAmbient != 0) {
        for (int i = 0; i < 3; ++i) {
            accumulator[i] += (lighter.customAmbient[i] * OneOver255) *
                              (lighter.ambientIntensity * ds) * surface.color[i];
        }
    } else {
        // Without the light service the ambient colour is black.
        double ambient[3] = {0.0, 0.0, 0.0};
        const auto *lights = LookupService<LightInfoFuncs>(ServiceLightInfo);
        if (lights && lights->ambient) lights->ambient(0.0, ambient);
        for (int i = 0; i < 3; ++i) accumulator[i] += ambient[i] * ds * surface.color[i];
    }

    // The preview surface has no luminosity; channels are held to 0 ... 1.
    for (int i = 0; i < 3; ++i) {
        double channel = 0.0 * surface.color[i] + accumulator[i];
        if (!(channel > 0.0)) channel = 0.0;
        if (channel > 1.0) channel = 1.0;
        result[i] = channel;
    }
}

}  // namespace

void DrawLighterPreview(PanelControl *area, void *userData, std::int32_t /*mode*/) {
    const auto *context = static_cast<const LighterPanelContext *>(userData);
    if (!context || !area) return;
    const PanelServices *panels = context->panels;
    const DrawFuncs *draw = panels->drawFuncs;
    if (!draw || !draw->drawPixel) return;
    const PreviewSurface surface = ReadSurface(panels, context->panel, area);

    // The controls' current rows and ambient settings, the default row prepared as init does.
    LighterInstance *lighter = NewInstance<LighterInstance>();
    if (!lighter) return;
    ReadLighterControls(panels, context->panel, *lighter);
    PrepareLightSettings(lighter->defaultLight);
    lighter->ambientIntensity = PrepareAmbientIntensity(lighter->ambientIntensity);

    const std::int32_t x0 = GetControlAttribute(area, ControlAreaX);
    const std::int32_t y0 = GetControlAttribute(area, ControlAreaY);
    for (std::int32_t j = 0; j < LighterPreviewSize; ++j) {
        for (std::int32_t i = 0; i < LighterPreviewSize; ++i) {
            const std::int32_t dx = i - Centre, dy = Centre - j;
            const std::int32_t r2 = dx * dx + dy * dy;
            if (r2 > RadiusSquared) {
                const bool lightSquare = (i / CheckerSize + j / CheckerSize) % 2 == 0;
                const std::int32_t grey = surface.checkers ? (lightSquare ? 200 : 100) : 0;
                draw->drawPixel(context->panel, grey, grey, grey, x0 + i, y0 + j);
                continue;
            }
            double rgb[3];
            ShadePixel(*lighter, surface, BallNormal(dx, dy, r2), rgb);
            draw->drawPixel(context->panel, static_cast<std::int32_t>(rgb[0] * 255.0),
                            static_cast<std::int32_t>(rgb[1] * 255.0),
                            static_cast<std::int32_t>(rgb[2] * 255.0), x0 + i, y0 + j);
        }
    }
    DeleteInstance(lighter);
}
