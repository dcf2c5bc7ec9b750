#include "module/server_table.h"

#include "shaders/fresnel.h"

// Rows in the host's order; a handler and its interface share the server name.
ServerEntry ServerTable[] = {
    {"ShaderHandler", "Glimmerkit_Fresnel", ActivateFresnelShader},
    {"ShaderInterface", "Glimmerkit_Fresnel", ActivateFresnelInterface},
    {nullptr, nullptr, nullptr},
};
