// An image file's bytes as the format readers take them, and the checks every reader makes
// before it takes memory for the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "standin/base/user_error.h"

struct ImageError : UserError {
    using UserError::UserError;
};

// Frames larger than this each way, or with more pixels than 8192 x 8192, are refused before
// their pixels are allocated: a few header bytes must not make a reader take gigabytes.
constexpr std::int64_t MaximumSide = 65535;
constexpr std::int64_t MaximumPixels = std::int64_t(8192) * 8192;

// Throws ImageError "PATH: image size W x H is not supported" unless both sides are 1 ...
// MaximumSide and the frame has at most MaximumPixels pixels.
void CheckFrameSize(const std::string &path, std::int64_t width, std::int64_t height);

// A whole file in memory, named by its path in every error.
struct ImageBytes {
    std::string path;
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;

    // Throws ImageError "PATH: what".
    [[noreturn]] void Fail(const std::string &what) const;
    // The little-endian number of 2 or 4 bytes at offset; the caller has checked the size.
    std::uint16_t Little16(std::size_t offset) const {
        return static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
    }
    std::uint32_t Little32(std::size_t offset) const {
        return static_cast<std::uint32_t>(Little16(offset)) |
               static_cast<std::uint32_t>(Little16(offset + 2)) << 16;
    }
};

// A sample of `bits` bits (1 ... 16) scaled to 8 bits, rounded to nearest: v x 255 / (2^bits - 1).
inline std::uint8_t ScaleTo8Bits(std::uint32_t value, int bits) {
    const std::uint32_t maximum = (std::uint32_t(1) << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
}
