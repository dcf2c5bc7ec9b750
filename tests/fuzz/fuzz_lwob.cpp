// The older-format object reader: arbitrary bytes read as a FORM ... LWOB file.
#include "fuzz_support.h"
#include "standin/scene/lwob_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    try {
        ReadLwob(bytes);
    } catch (const MeshError &) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
