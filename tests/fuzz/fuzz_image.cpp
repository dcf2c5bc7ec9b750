// Image reading: arbitrary bytes read as a PNG, TGA, BMP or JPEG file.
#include "fuzz_support.h"
#include "standin/io/image_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static ScratchFile file("image");
    try {
        ReadImage(file.Write(data, size));
    } catch (const ImageError &) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
