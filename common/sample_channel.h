// A surface channel a shader can pick from a popup: the choice text, the sample field it
// writes, and the flag bit that tells the host so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/module.h"

struct SampleChannel {
    const char *choice;
    double ShadingSample::*field;
    std::uint32_t flag;
};

// The row of a tool's channel table that index selects; an index outside the table acts as the
// first row.
template <std::size_t Count>
const SampleChannel &ChannelAt(const SampleChannel (&channels)[Count], std::int64_t index) {
    return channels[index >= 0 && index < static_cast<std::int64_t>(Count) ? index : 0];
}
