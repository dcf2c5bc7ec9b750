// The pencil image pass against its reference composition (pencil_filter_reference.h), bit
// for bit, over frames whose records take every value of every byte, every pair of line
// strength with bias and with contrast, long runs of one surface and surfaces changing from
// pixel to pixel; composed several pixels at once (as wide as the processor allows) and one at
// a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "pencil_filter_reference.h"
#include "standin/frames/frames.h"
#include "support/test_host.h"

namespace {
constexpr std::int32_t Width = 300;  // rows span more than one of the pass's chunks

struct PixelCase {
    PencilScratchRecord record;
    std::uint8_t rgb[3];
};

class Bytes {
public:
    std::uint8_t Next() { return static_cast<std::uint8_t>(engine_() >> 24); }
    PencilScratchRecord Record() {
        PencilScratchRecord r;
        auto *bytes = reinterpret_cast<std::uint8_t *>(&r);
        for (std::size_t i = 0; i < sizeof r; ++i) bytes[i] = Next();
        return r;
    }
    PixelCase Case(const PencilScratchRecord &r) { return {r, {Next(), Next(), Next()}}; }

private:
    std::mt19937 engine_{20240611u};
};

void SetByte(PencilScratchRecord &r, std::size_t at, std::uint8_t value) {
    reinterpret_cast<std::uint8_t *>(&r)[at] = value;
}

// Every value of every record byte, each over several records and colours.
void EveryByteOfEveryField(Bytes &bytes, std::vector<PixelCase> &cases) {
    for (std::size_t field = 0; field < sizeof(PencilScratchRecord); ++field) {
        for (int round = 0; round < 6; ++round) {
            for (int value = 0; value < 256; ++value) {
                PencilScratchRecord r = bytes.Record();
                SetByte(r, field, static_cast<std::uint8_t>(value));
                cases.push_back(bytes.Case(r));
            }
        }
    }
}

// Every line strength with every value of another byte (bias, contrast, flags).
void StrengthPairs(Bytes &bytes, std::size_t field, std::vector<PixelCase> &cases) {
    for (int other = 0; other < 256; ++other) {
        PencilScratchRecord r = bytes.Record();
        SetByte(r, field, static_cast<std::uint8_t>(other));
        for (int v = 0; v < 256; ++v) {
            r.variation = static_cast<std::uint8_t>(v);
            cases.push_back(bytes.Case(r));
        }
    }
}

// Every grey level under many records, so that every brightness meets many settings.
void GreyLevels(Bytes &bytes, std::vector<PixelCase> &cases) {
    for (int round = 0; round < 64; ++round) {
        const PencilScratchRecord r = bytes.Record();
        for (int g = 0; g < 256; ++g) {
            const auto level = static_cast<std::uint8_t>(g);
            cases.push_back({r, {level, level, level}});
        }
    }
}

// Surfaces as renders make them: one surface for a long run with the strength and colour
// changing per pixel (with and without ambient colours), then surfaces alternating per pixel.
void SurfaceRuns(Bytes &bytes, std::vector<PixelCase> &cases) {
    for (int run = 0; run < 96; ++run) {
        PencilScratchRecord r = bytes.Record();
        if (run % 3 == 0) {
            std::memset(r.lowlightAmbientColor, 0, 3);
            std::memset(r.highlightAmbientColor, 0, 3);
        }
        for (int i = 0; i < Width; ++i) {
            r.variation = i % 17 == 0 ? 0 : bytes.Next();
            cases.push_back(bytes.Case(r));
        }
    }
    for (int run = 0; run < 32; ++run) {
        const PencilScratchRecord surfaces[3] = {bytes.Record(), bytes.Record(), bytes.Record()};
        for (int i = 0; i < Width; ++i) {
            PencilScratchRecord r = surfaces[i % 3];
            r.variation = bytes.Next();
            cases.push_back(bytes.Case(r));
        }
    }
}

// Runs of one surface broken by pixels without a line: blank records, and records of other
// surfaces with strength 0.
void RecordlessWithinRuns(Bytes &bytes, std::vector<PixelCase> &cases) {
    for (int run = 0; run < 24; ++run) {
        const PencilScratchRecord r = bytes.Record();
        for (int i = 0; i < Width; ++i) {
            PencilScratchRecord pixel = r;
            pixel.variation = static_cast<std::uint8_t>(1 + bytes.Next() % 255);
            if (i % 5 == run % 5) pixel = PencilScratchRecord{};
            if (i % 7 == run % 7) {
                pixel = bytes.Record();
                pixel.variation = 0;
            }
            cases.push_back(bytes.Case(pixel));
        }
    }
}

std::vector<PixelCase> AllCases() {
    Bytes bytes;
    std::vector<PixelCase> cases;
    EveryByteOfEveryField(bytes, cases);
    StrengthPairs(bytes, offsetof(PencilScratchRecord, brightnessBias), cases);
    StrengthPairs(bytes, offsetof(PencilScratchRecord, imageContrast), cases);
    StrengthPairs(bytes, offsetof(PencilScratchRecord, lineFlags), cases);
    GreyLevels(bytes, cases);
    SurfaceRuns(bytes, cases);
    return cases;
}

class PencilFilterEquivalence : public HostTest {
protected:
    ~PencilFilterEquivalence() override { UsePencilLanes(8); }

    // The frame of the cases, row after row, the last row padded with record-less pixels, and
    // a block of blockRecords records (one a pixel when 0) holding the cases that fit.
    void Prepare(const std::vector<PixelCase> &cases, std::size_t blockRecords = 0) {
        const auto height = static_cast<std::int32_t>((cases.size() + Width - 1) / Width);
        frame = Frame(Width, height);
        host->renderMemory.erase(PencilScratchName);
        const bool whole = blockRecords == 0;
        const PencilScratchBlock made = PencilScratchBlock::Create(
            static_cast<const RenderMemoryFuncs *>(HostContext::Global(ServiceRenderMemory, 0)),
            whole ? Width : static_cast<std::int32_t>(blockRecords), whole ? height : 1);
        records = static_cast<std::size_t>(made.recordCount());
        std::vector<unsigned char> &block = host->renderMemory.at(PencilScratchName);
        std::fill(block.begin(), block.end(), 0);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (i < records) std::memcpy(block.data() + i * 16, &cases[i].record, 16);
            std::uint8_t *pixel = frame.pixels.data() + i * 4;
            std::memcpy(pixel, cases[i].rgb, 3);
            pixel[3] = static_cast<std::uint8_t>(i);
        }
    }

    // Runs the pass with the settings and expects every pixel to be the reference's, and the
    // block cleared.
    void ExpectReference(const std::vector<PixelCase> &cases, const char *settings,
                         const std::string &label) {
        Instance instance = filter.Create();
        OwnedInstance owned(filter, instance);
        filter.Load(instance, {settings});
        const PencilFilterInstance &loaded = *static_cast<PencilFilterInstance *>(instance);

        FrameJob job(frame, 0.0);
        filter.Process(instance, job.job());
        const Frame &out = job.output();
        int mismatches = 0;
        for (std::size_t i = 0; i < frame.pixels.size() / 4; ++i) {
            const PencilScratchRecord record =
                i < cases.size() && i < records ? cases[i].record : PencilScratchRecord{};
            const std::uint8_t *in = frame.pixels.data() + i * 4;
            int p[3] = {in[0], in[1], in[2]};
            reference::ComposePixel(loaded, tables, record, p);
            const std::uint8_t *got = out.pixels.data() + i * 4;
            const bool same = got[0] == p[0] && got[1] == p[1] && got[2] == p[2] && got[3] == in[3];
            if (!same && ++mismatches <= 5) {
                ADD_FAILURE() << label << ": pixel " << i << " is (" << int(got[0]) << ", "
                              << int(got[1]) << ", " << int(got[2]) << "), the reference (" << p[0]
                              << ", " << p[1] << ", " << p[2] << ")";
            }
        }
        EXPECT_EQ(mismatches, 0) << label;
        const std::vector<unsigned char> &block = host->renderMemory.at(PencilScratchName);
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; }))
            << label;
    }

    // ExpectReference with each of the settings, the pass running several pixels at once where
    // the processor can (8 or 4), and one at a time: every way gives the reference's pixels.
    void ExpectReferenceEveryWay(const std::vector<PixelCase> &cases,
                                 std::initializer_list<const char *> settingsList,
                                 std::size_t blockRecords = 0) {
        for (int lanes : {8, 4, 0}) {
            UsePencilLanes(lanes);
            for (const char *settings : settingsList) {
                Prepare(cases, blockRecords);
                ExpectReference(cases, settings,
                                settings + std::string(", lanes ") + std::to_string(lanes));
            }
        }
    }

    Handler filter = HandlerOf("ImageFilterHandler", "Glimmerkit_PencilShader");
    const reference::PencilTables tables;
    Frame frame;
    std::size_t records = 0;
};

}  // namespace

TEST_F(PencilFilterEquivalence, EveryPixelMatchesTheReferenceComposition) {
    ExpectReferenceEveryWay(AllCases(),
                            {"255 255 255 0", "255 255 255 1", "12 200 77 1", "0 0 0 1"});
}

TEST_F(PencilFilterEquivalence, PixelsWithoutLineWithinRunsKeepTheirColour) {
    Bytes bytes;
    std::vector<PixelCase> cases;
    RecordlessWithinRuns(bytes, cases);
    ExpectReferenceEveryWay(cases, {"255 255 255 0", "12 200 77 1"});
}

TEST_F(PencilFilterEquivalence, BlockEndingWithinARowLeavesTheRestRecordless) {
    // Long runs of one surface, so that groups of pixels reach the block's end mid-row.
    Bytes bytes;
    std::vector<PixelCase> cases;
    SurfaceRuns(bytes, cases);
    const std::size_t blockRecords = 3 * Width + 37;
    ExpectReferenceEveryWay(cases, {"255 255 255 0"}, blockRecords);
    EXPECT_EQ(records, blockRecords);
}
