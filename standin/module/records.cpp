#include "standin/module/records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::int32_t RecordSource::Read(void *data, char *buffer, std::int32_t size) {
    auto *source = static_cast<RecordSource *>(data);
    ++source->asked_;
    if (!buffer || size <= 0) return -1;
    buffer[0] = '\0';
    if (source->next_ >= source->records_.size()) return -1;
    const std::string &record = source->records_[source->next_++];
    const std::size_t count = std::min(record.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, record.data(), count);
    buffer[count] = '\0';
    return static_cast<std::int32_t>(count);
}

void RecordSink::Write(void *data, const char *text, std::int32_t length) {
    auto *sink = static_cast<RecordSink *>(data);
    const std::size_t limit = text && length > 0 ? static_cast<std::size_t>(length) : 0;
    // A record handed over in a buffer larger than its text ends at its NUL.
    sink->records.emplace_back(text ? text : "", text ? strnlen(text, limit) : 0);
    sink->lengths.push_back(length);
}

std::string BytesAsText(const std::string &bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Two-byte UTF-8 of the code point equal to the byte.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

bool BytesFromText(const std::string &text, std::string &bytes, std::string &problem) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) {
            problem = "a record cannot hold a NUL character";
            return false;
        }
        if (lead < 0x80) {
            out += text[i];
            continue;
        }
        // Only U+0080 to U+00FF stand for bytes: lead byte C2 or C3, one continuation byte.
        const bool twoByte = (lead == 0xC2 || lead == 0xC3) && i + 1 < text.size() &&
                             (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
        if (!twoByte) {
            problem = lead >= 0xC4 && lead <= 0xF4
                          ? "character beyond U+00FF at byte " + std::to_string(i) +
                                " (each character of a record stands for one byte, U+0001 to "
                                "U+00FF)"
                          : "not UTF-8 text at byte " + std::to_string(i);
            return false;
        }
        const auto next = static_cast<unsigned char>(text[++i]);
        out += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
    }
    bytes = std::move(out);
    return true;
}

namespace {
// A record's fields: its words between blanks, tabs and line ends.
std::vector<std::string> Fields(const std::string &record) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while ((at = record.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
        const std::size_t end = record.find_first_of(" \t\r\n", at);
        fields.push_back(record.substr(at, end - at));
        at = end;
    }
    return fields;
}

// A field as the tools store a number: six significant digits; none for a word.
std::optional<std::string> StoredNumber(const std::string &field) {
    char *end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    if (end == field.c_str() || *end || !std::isfinite(value)) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value == 0.0 ? 0.0 : value);
    return std::string(text);
}

// Whether a field kept says what the field given said: the same number, or a word for a word
// (a tool may spell a word its own way: a colour byte given as "#14" is kept as the byte).
bool SameField(const std::string &given, const std::string &kept) {
    const std::optional<std::string> a = StoredNumber(given), b = StoredNumber(kept);
    return a && b ? *a == *b : !a && !b;
}
}  // namespace

std::optional<std::size_t> FirstRecordNotKept(const std::vector<std::string> &given,
                                              const std::vector<std::string> &kept) {
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (i >= kept.size()) return i;
        const std::vector<std::string> a = Fields(given[i]), b = Fields(kept[i]);
        const bool same = std::equal(a.begin(), a.end(), b.begin(), b.end(), SameField);
        if (!same) return i;
    }
    return std::nullopt;
}
