// glimmerhost's sample JSON: arbitrary text made into a shading sample and printed back.
#include <exception>

#include "fuzz_support.h"
#include "standin/services/shading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    HostContext &host = FuzzHost();
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const ShadingSample sample = SampleFromJson(text, host.scene);
        SampleToJson(sample, 0, host.scene);
    } catch (const std::exception &) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
