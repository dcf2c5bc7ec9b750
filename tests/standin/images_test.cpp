#include "standin/images.h"

#include <gtest/gtest.h>

namespace {
const std::string Data = GLIMMER_TEST_DATA;
}  // namespace

// A 30-byte TGA whose header claims 14135 x 25962 pixels (1.4 GB of RGBA): refused from the
// header, before anything is allocated for its pixels.
TEST(ReadImage, RefusesHeadersThatClaimMoreThan8192By8192Pixels) {
    try {
        ReadImage(Data + "/oversized_header.tga");
        FAIL() << "read";
    } catch (const ImageError &e) {
        EXPECT_NE(std::string(e.what()).find("image size 14135 x 25962 is not supported"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadImage(Data + "/filter_rgba.tga").width, 2);
}
