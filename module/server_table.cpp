#include "module/server_table.h"

#include "shaders/fresnel.h"
#include "shaders/pencil_filter.h"
#include "shaders/pencil_protection.h"
#include "shaders/pencil_surface.h"

// Rows in the host's order; a handler and its interface share the server name.
ServerEntry ServerTable[] = {
    {"ShaderHandler", "Glimmerkit_Fresnel", ActivateFresnelShader},
    {"ShaderInterface", "Glimmerkit_Fresnel", ActivateFresnelInterface},
    {"ShaderHandler", "Glimmerkit_PencilShader", ActivatePencilSurfaceShader},
    {"ShaderInterface", "Glimmerkit_PencilShader", ActivatePencilSurfaceInterface},
    {"ImageFilterHandler", "Glimmerkit_PencilShader", ActivatePencilFilter},
    {"ImageFilterInterface", "Glimmerkit_PencilShader", ActivatePencilFilterInterface},
    {"ShaderHandler", "Glimmerkit_PencilProtection", ActivatePencilProtectionShader},
    {nullptr, nullptr, nullptr},
};
