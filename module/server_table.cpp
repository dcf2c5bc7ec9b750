#include "module/server_table.h"

#include "shaders/fresnel.h"
#include "shaders/lighter.h"
#include "shaders/lighter_panel.h"

// Rows in the host's order; a handler and its interface share the server name.
ServerEntry ServerTable[] = {
    {"ShaderHandler", "Glimmerkit_Fresnel", ActivateFresnelShader},
    {"ShaderInterface", "Glimmerkit_Fresnel", ActivateFresnelInterface},
    {"ShaderHandler", "Glimmerkit_Lighter", ActivateLighterShader},
    {"ShaderInterface", "Glimmerkit_Lighter", ActivateLighterInterface},
    {nullptr, nullptr, nullptr},
};
