// glimmerhost's scene file loader: arbitrary JSON text, then the scene walked through the
// item info service as the module walks it.
#include <exception>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        HostContext host(Scene::FromJson(text));
        host.quietMessages = true;
        const auto *items =
            static_cast<const ItemInfoFuncs *>(HostContext::Global(ServiceItemInfo, 0));
        for (std::int32_t kind : {ItemKindObject, ItemKindLight, ItemKindCamera}) {
            for (ItemId item = items->first(kind, 0); item; item = items->next(item)) {
                double value[3];
                items->name(item);
                items->param(item, ItemParamPosition, 0.5, value);
                items->param(item, ItemParamWorldPosition, 0.5, value);
            }
        }
    } catch (const std::exception &) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
