#include "standin/module/records.h"

#include <algorithm>
#include <cstring>

std::int32_t RecordSource::Read(void *data, char *buffer, std::int32_t size) {
    auto *source = static_cast<RecordSource *>(data);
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
