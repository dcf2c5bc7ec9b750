// Image filter tests: small frames built in a line, run through a filter server's handler
// record as a render does (create, load, process, destroy).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin/frames/frames.h"
#include "support/test_host.h"

using Rgba = std::array<std::uint8_t, 4>;

class FilterTest : public HostTest {
protected:
    // A frame of width x height pixels, each rgba.
    static Frame Filled(std::int32_t width, std::int32_t height, Rgba rgba) {
        Frame frame(width, height);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                std::copy(rgba.begin(), rgba.end(), frame.At(x, y));
            }
        }
        return frame;
    }

    // One pixel per given value (grey, alpha 200), in a row (or a column).
    static Frame Strip(const std::vector<std::uint8_t> &values, bool column = false) {
        const auto n = static_cast<std::int32_t>(values.size());
        Frame frame = column ? Frame(1, n) : Frame(n, 1);
        for (std::int32_t i = 0; i < n; ++i) {
            std::uint8_t *p = column ? frame.At(0, i) : frame.At(i, 0);
            p[0] = p[1] = p[2] = values[static_cast<std::size_t>(i)];
            p[3] = 200;
        }
        return frame;
    }

    static Rgba PixelOf(const Frame &frame, std::int32_t x, std::int32_t y) {
        const std::uint8_t *p = frame.At(x, y);
        return {p[0], p[1], p[2], p[3]};
    }

    // The filter of server loaded from records, run over frame at time.
    std::unique_ptr<FrameJob> Run(const std::string &server,
                                  const std::vector<std::string> &records, const Frame &frame,
                                  double time = 0.0) {
        const Handler filter = HandlerOf("ImageFilterHandler", server);
        OwnedInstance instance(filter, filter.Create());
        filter.Load(instance.get(), records);
        auto job = std::make_unique<FrameJob>(frame, time);
        filter.Process(instance.get(), job->job());
        return job;
    }
};
