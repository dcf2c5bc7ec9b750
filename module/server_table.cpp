#include "module/server_table.h"

#include "shaders/fresnel.h"
#include "shaders/fts_view.h"
#include "shaders/lighter.h"
#include "shaders/lighter_panel.h"
#include "shaders/orthoview.h"
#include "shaders/qtvr_panorama.h"
#include "shaders/shadow_blend.h"
#include "shaders/soft_reflections.h"

// Rows in the host's order; a handler and its interface share the server name.
ServerEntry ServerTable[] = {
    {"ShaderHandler", "Glimmerkit_RoderOr", ActivateRoderOrShader},
    {"ShaderHandler", "Glimmerkit_FTSView", ActivateFTSViewShader},
    {"ShaderInterface", "Glimmerkit_FTSView", ActivateFTSViewInterface},
    {"ShaderHandler", "Glimmerkit_Fresnel", ActivateFresnelShader},
    {"ShaderInterface", "Glimmerkit_Fresnel", ActivateFresnelInterface},
    {"ShaderHandler", "Glimmerkit_QTVRPanorama", ActivateQTVRPanoramaShader},
    {"ShaderHandler", "Glimmerkit_SoftReflections", ActivateSoftReflectionsShader},
    {"ShaderInterface", "Glimmerkit_SoftReflections", ActivateSoftReflectionsInterface},
    {"ShaderHandler", "Glimmerkit_ShadowBlend", ActivateShadowBlendShader},
    {"ShaderInterface", "Glimmerkit_ShadowBlend", ActivateShadowBlendInterface},
    {"ShaderHandler", "Glimmerkit_Lighter", ActivateLighterShader},
    {"ShaderInterface", "Glimmerkit_Lighter", ActivateLighterInterface},
    {"ShaderHandler", "Glimmerkit_RoderOr_Alpha", ActivateRoderOrAlphaShader},
    {nullptr, nullptr, nullptr},
};
