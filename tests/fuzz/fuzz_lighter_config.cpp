// The Lighter configuration reader: a file's text read as the panel's Load button reads it,
// into a fresh instance, then written back as configuration text.
#include "common/text_file.h"
#include "fuzz_support.h"
#include "shaders/lighter.h"
#include "standin/module/handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static ScratchFile file("config.ltr");
    static const Handler handler(FuzzModule(),
                                 *FuzzModule().Find("ShaderHandler", "Glimmerkit_Lighter"));
    FuzzHost();
    std::string text;
    if (!ReadTextFile(file.Write(data, size).c_str(), text)) return 0;
    Instance instance = handler.Create();
    if (!instance) return 0;
    OwnedInstance owned(handler, instance);
    auto &lighter = *static_cast<LighterInstance *>(instance);
    ReadLighterText(lighter, text.c_str());
    LighterText(lighter);
    handler.Save(instance);
    return 0;
}
