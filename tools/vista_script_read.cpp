#include "tools/vista_script_read.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/file_names.h"
#include "common/number_format.h"
#include "common/record_io.h"
#include "common/text_file.h"
#include "module/global.h"

namespace {

constexpr std::int32_t RequestBufferSize = 256;
constexpr std::size_t LineLimit = 255;

// The script's text, read from the start as the script's stream would be.
class ScriptCursor {
public:
    explicit ScriptCursor(const std::string &text) : text_(text) {}

    // Up to and including the next line end, at most LineLimit characters before it.
    void SkipLine() {
        std::size_t taken = 0;
        while (at_ < text_.size() && text_[at_] != '\n' && taken < LineLimit) ++at_, ++taken;
        if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    }

    void SkipOne() {
        if (at_ < text_.size()) ++at_;
    }

    // A single-precision decimal number after white space, read as stored records are;
    // false when none can be read there or it is beyond the single-precision range.
    bool Number(float &value) {
        const char *start = text_.c_str() + at_;
        float read = 0.0f;
        FieldReader field(start);
        if (!field.Float(read).ok() || !std::isfinite(read)) return false;
        at_ += static_cast<std::size_t>(field.rest() - start);
        value = read;
        return true;
    }

private:
    const std::string &text_;
    std::size_t at_ = 0;
};

// One data line: CameraX, CameraY, CameraZ, Bank, Heading, Pitch.
struct ScriptKey {
    float c[6];
};

// The line ends after the two header lines: the script's data lines.
std::size_t DataLineCount(const std::string &text) {
    const std::size_t lineEnds =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return lineEnds > 2 ? lineEnds - 2 : 0;
}

// The keys of the script: as many as there are data lines, ending early at the first data line
// that cannot be read.
std::vector<ScriptKey> ReadKeys(const std::string &text) {
    const std::size_t count = DataLineCount(text);

    // Header lines, each followed by the tab that begins the next line.
    ScriptCursor cursor(text);
    cursor.SkipLine();
    cursor.SkipOne();
    cursor.SkipLine();
    cursor.SkipOne();

    std::vector<ScriptKey> keys;
    for (std::size_t k = 0; k < count; ++k) {
        ScriptKey key;
        for (int i = 0; i < 6; ++i) {
            if (!cursor.Number(key.c[i])) return keys;
            // The comma after the first five; the rest of the line and the next tab after the
            // sixth.
            if (i < 5) cursor.SkipOne();
        }
        cursor.SkipLine();
        cursor.SkipOne();
        keys.push_back(key);
    }
    return keys;
}

// Whether the text is a script at all: its first line the format's, two header lines, and
// where there are data lines, one that can be read. (A picture's signature holds two line ends
// of its own.)
bool IsScript(const std::string &text, const std::vector<ScriptKey> &keys) {
    static const std::string FirstLine = "Vista Script File";
    std::string first = text.substr(0, text.find('\n'));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.pop_back();
    const bool header = first == FirstLine && std::count(text.begin(), text.end(), '\n') >= 2;
    return header && (!keys.empty() || DataLineCount(text) == 0);
}

// The motion file: header, then two lines per key (values 1 to 6; scale, frame, spline).
std::string MotionText(const std::vector<ScriptKey> &keys) {
    std::string text = "LWMO\n1\n9\n" + std::to_string(keys.size()) + "\n";
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const float *c = keys[k].c;
        // x, y, z back from the script's x, z, y; heading, pitch, bank un-negated.
        const float values[6] = {c[0], c[2], c[1], -c[4], -c[5], -c[3]};
        for (int i = 0; i < 6; ++i) {
            if (i) text += ' ';
            text += FormatG(values[i]);
        }
        text += "\n1 1 1 " + std::to_string(k) + " 0 0 0 0\n";
    }
    return text;
}

}  // namespace

std::int32_t ActivateVistaScriptRead(std::int32_t /*version*/, HostGlobalFunc global,
                                     void * /*local*/, void * /*serverData*/) {
    StoreModuleGlobal(global);
    const auto request = LookupFunction<FileRequestFunc>(global, ServiceFileRequest);
    const auto *messages = LookupService<MessageFuncs>(global, ServiceMessages);
    if (!request || !messages) return StatusServiceMissing;

    char baseName[RequestBufferSize] = "*.scr";
    char folder[RequestBufferSize] = "c:\\";
    char chosen[RequestBufferSize] = "";
    if (request("Choose VistaPro motion script", baseName, folder, chosen, RequestBufferSize) ==
        0) {
        return StatusOk;
    }
    chosen[RequestBufferSize - 1] = '\0';

    std::string script;
    if (!ReadTextFile(chosen, script)) return StatusOk;
    // A file that is no script is left alone like one that cannot be opened: a motion file of
    // no keys would take the place of a good one of the same name.
    const std::vector<ScriptKey> keys = ReadKeys(script);
    if (!IsScript(script, keys)) return StatusOk;
    const std::string motionName = NameWithExtension(chosen, "mot");
    if (motionName.empty() || !WriteTextFile(motionName.c_str(), MotionText(keys))) {
        return StatusServiceMissing;
    }
    if (messages->info) messages->info("Translation successful!  Output file:", motionName.c_str());
    return StatusOk;
}
