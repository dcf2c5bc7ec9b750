#include "module/server_table.h"

#include "filters/brightness_contrast.h"
#include "filters/video_lines.h"
#include "filters/video_noise.h"
#include "shaders/fresnel.h"

// Rows in the host's order; a handler and its interface share the server name.
ServerEntry ServerTable[] = {
    {"ImageFilterHandler", "Glimmerkit_Brightness/Contrast", ActivateBrightnessContrastFilter},
    {"ImageFilterInterface", "Glimmerkit_Brightness/Contrast", ActivateBrightnessContrastInterface},
    {"ImageFilterHandler", "Glimmerkit_VideoLines", ActivateVideoLinesFilter},
    {"ImageFilterInterface", "Glimmerkit_VideoLines", ActivateVideoLinesInterface},
    {"ImageFilterHandler", "Glimmerkit_VideoNoise", ActivateVideoNoiseFilter},
    {"ImageFilterInterface", "Glimmerkit_VideoNoise", ActivateVideoNoiseInterface},
    {"ShaderHandler", "Glimmerkit_Fresnel", ActivateFresnelShader},
    {"ShaderInterface", "Glimmerkit_Fresnel", ActivateFresnelInterface},
    {nullptr, nullptr, nullptr},
};
