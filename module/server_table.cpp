#include "module/server_table.h"

#include "filters/brightness_contrast.h"
#include "filters/video_lines.h"
#include "filters/video_noise.h"
#include "shaders/fresnel.h"
#include "shaders/fts_view.h"
#include "shaders/lighter.h"
#include "shaders/lighter_panel.h"
#include "shaders/orthoview.h"
#include "shaders/pencil_filter.h"
#include "shaders/pencil_protection.h"
#include "shaders/pencil_surface.h"
#include "shaders/qtvr_panorama.h"
#include "shaders/shadow_blend.h"
#include "shaders/soft_reflections.h"
#include "tools/about_box.h"
#include "tools/distance.h"
#include "tools/object_replace.h"
#include "tools/parent_object.h"
#include "tools/vista_script_read.h"
#include "tools/vista_script_write.h"

// The 34 servers in the host's order; a handler and its interface share the server name.
ServerEntry ServerTable[] = {
    {"ObjReplacementHandler", "Glimmerkit_ObjectReplace", ActivateObjectReplaceHandler},
    {"ObjReplacementInterface", "Glimmerkit_ObjectReplace", ActivateObjectReplaceInterface},
    {"ImageFilterHandler", "Glimmerkit_Brightness/Contrast", ActivateBrightnessContrastFilter},
    {"ImageFilterInterface", "Glimmerkit_Brightness/Contrast", ActivateBrightnessContrastInterface},
    {"ImageFilterHandler", "Glimmerkit_VideoLines", ActivateVideoLinesFilter},
    {"ImageFilterInterface", "Glimmerkit_VideoLines", ActivateVideoLinesInterface},
    {"ImageFilterHandler", "Glimmerkit_VideoNoise", ActivateVideoNoiseFilter},
    {"ImageFilterInterface", "Glimmerkit_VideoNoise", ActivateVideoNoiseInterface},
    {"LayoutGeneric", "Glimmerkit_ObjectDistance", ActivateObjectDistance},
    {"LayoutGeneric", "Glimmerkit_CameraDistance", ActivateCameraDistance},
    {"LayoutGeneric", "Glimmerkit_LightDistance", ActivateLightDistance},
    {"ShaderHandler", "Glimmerkit_RoderOr", ActivateRoderOrShader},
    {"ShaderHandler", "Glimmerkit_FTSView", ActivateFTSViewShader},
    {"ShaderInterface", "Glimmerkit_FTSView", ActivateFTSViewInterface},
    {"ShaderHandler", "Glimmerkit_Fresnel", ActivateFresnelShader},
    {"ShaderInterface", "Glimmerkit_Fresnel", ActivateFresnelInterface},
    {"ShaderHandler", "Glimmerkit_QTVRPanorama", ActivateQTVRPanoramaShader},
    {"ShaderHandler", "Glimmerkit_SoftReflections", ActivateSoftReflectionsShader},
    {"ShaderInterface", "Glimmerkit_SoftReflections", ActivateSoftReflectionsInterface},
    {"LayoutGeneric", "Glimmerkit_VistaScriptWrite", ActivateVistaScriptWrite},
    {"LayoutGeneric", "Glimmerkit_VistaScriptRead", ActivateVistaScriptRead},
    {"ItemMotionHandler", "Glimmerkit_ParentObject", ActivateParentObjectHandler},
    {"ItemMotionInterface", "Glimmerkit_ParentObject", ActivateParentObjectInterface},
    {"ShaderHandler", "Glimmerkit_ShadowBlend", ActivateShadowBlendShader},
    {"ShaderInterface", "Glimmerkit_ShadowBlend", ActivateShadowBlendInterface},
    {"ShaderHandler", "Glimmerkit_PencilShader", ActivatePencilSurfaceShader},
    {"ShaderInterface", "Glimmerkit_PencilShader", ActivatePencilSurfaceInterface},
    {"ImageFilterHandler", "Glimmerkit_PencilShader", ActivatePencilFilter},
    {"ImageFilterInterface", "Glimmerkit_PencilShader", ActivatePencilFilterInterface},
    {"ShaderHandler", "Glimmerkit_PencilProtection", ActivatePencilProtectionShader},
    {"ShaderHandler", "Glimmerkit_Lighter", ActivateLighterShader},
    {"ShaderInterface", "Glimmerkit_Lighter", ActivateLighterInterface},
    {"ShaderHandler", "Glimmerkit_RoderOr_Alpha", ActivateRoderOrAlphaShader},
    {"LayoutGeneric", "Glimmerkit_AboutBox", ActivateAboutBox},
    {nullptr, nullptr, nullptr},
};
