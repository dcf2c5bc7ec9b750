#include "module/server_table.h"

#include "shaders/fresnel.h"
#include "tools/about_box.h"
#include "tools/distance.h"
#include "tools/object_replace.h"
#include "tools/parent_object.h"
#include "tools/vista_script_read.h"
#include "tools/vista_script_write.h"

// Rows in the host's order; a handler and its interface share the server name.
ServerEntry ServerTable[] = {
    {"ObjReplacementHandler", "Glimmerkit_ObjectReplace", ActivateObjectReplaceHandler},
    {"ObjReplacementInterface", "Glimmerkit_ObjectReplace", ActivateObjectReplaceInterface},
    {"LayoutGeneric", "Glimmerkit_ObjectDistance", ActivateObjectDistance},
    {"LayoutGeneric", "Glimmerkit_CameraDistance", ActivateCameraDistance},
    {"LayoutGeneric", "Glimmerkit_LightDistance", ActivateLightDistance},
    {"ShaderHandler", "Glimmerkit_Fresnel", ActivateFresnelShader},
    {"ShaderInterface", "Glimmerkit_Fresnel", ActivateFresnelInterface},
    {"LayoutGeneric", "Glimmerkit_VistaScriptWrite", ActivateVistaScriptWrite},
    {"LayoutGeneric", "Glimmerkit_VistaScriptRead", ActivateVistaScriptRead},
    {"ItemMotionHandler", "Glimmerkit_ParentObject", ActivateParentObjectHandler},
    {"ItemMotionInterface", "Glimmerkit_ParentObject", ActivateParentObjectInterface},
    {"LayoutGeneric", "Glimmerkit_AboutBox", ActivateAboutBox},
    {nullptr, nullptr, nullptr},
};
