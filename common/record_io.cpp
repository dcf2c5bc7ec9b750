#include "common/record_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/number_format.h"

namespace {
constexpr std::size_t LineLimit = 255;
}

void FieldReader::SkipSpace() {
    while (*cursor_ && std::isspace(static_cast<unsigned char>(*cursor_))) ++cursor_;
}

bool FieldReader::UnsignedField(unsigned long long &value) {
    if (!ok_) return false;
    SkipSpace();
    // As the C library reads %u: an optional sign, then decimal digits; "-1" wraps.
    const char *p = cursor_;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return ok_ = false;
    char *end = nullptr;
    value = std::strtoull(cursor_, &end, 10);
    cursor_ = end;
    return true;
}

FieldReader &FieldReader::Double(double &value) {
    if (!ok_) return *this;
    SkipSpace();
    char *end = nullptr;
    const double read = std::strtod(cursor_, &end);
    if (end == cursor_) {
        ok_ = false;
        return *this;
    }
    value = read;
    cursor_ = end;
    return *this;
}

FieldReader &FieldReader::Float(float &value) {
    if (!ok_) return *this;
    SkipSpace();
    char *end = nullptr;
    const float read = std::strtof(cursor_, &end);
    if (end == cursor_) {
        ok_ = false;
        return *this;
    }
    value = read;
    cursor_ = end;
    return *this;
}

FieldReader &FieldReader::Unsigned16(std::uint16_t &value) {
    unsigned long long read;
    if (UnsignedField(read)) value = static_cast<std::uint16_t>(read);
    return *this;
}

FieldReader &FieldReader::Unsigned32(std::uint32_t &value) {
    unsigned long long read;
    if (UnsignedField(read)) value = static_cast<std::uint32_t>(read);
    return *this;
}

FieldReader &FieldReader::Signed32(std::int32_t &value) {
    unsigned long long read;
    if (UnsignedField(read)) value = static_cast<std::int32_t>(static_cast<std::uint32_t>(read));
    return *this;
}

FieldReader &FieldReader::Flag16(std::uint8_t &value) {
    unsigned long long read;
    if (UnsignedField(read)) value = static_cast<std::uint16_t>(read) != 0 ? 1 : 0;
    return *this;
}

FieldReader &FieldReader::Flag32(std::uint8_t &value) {
    unsigned long long read;
    if (UnsignedField(read)) value = static_cast<std::uint32_t>(read) != 0 ? 1 : 0;
    return *this;
}

FieldReader &FieldReader::Char(std::uint8_t &value) {
    if (!ok_) return *this;
    SkipSpace();
    if (!*cursor_) {
        ok_ = false;
        return *this;
    }
    value = static_cast<std::uint8_t>(*cursor_++);
    return *this;
}

FieldReader &FieldReader::SkipOne() {
    if (!ok_) return *this;
    if (!*cursor_) {
        ok_ = false;
        return *this;
    }
    ++cursor_;
    return *this;
}

FieldReader &FieldReader::Line(TextString &value) {
    if (!ok_) return *this;
    const char *start = cursor_;
    while (*cursor_ && *cursor_ != '\n' && static_cast<std::size_t>(cursor_ - start) < LineLimit) {
        ++cursor_;
    }
    const std::string line(start, cursor_);
    if (*cursor_ == '\n' && static_cast<std::size_t>(cursor_ - start) < LineLimit) ++cursor_;
    value = line.c_str();
    return *this;
}

RecordText &RecordText::Text(const char *text) {
    if (!text) return *this;
    const std::size_t room = buffer_.empty() ? 0 : buffer_.size() - 1 - used_;
    const std::size_t count = std::min(std::strlen(text), room);
    std::memcpy(buffer_.data() + used_, text, count);
    used_ += count;
    return *this;
}

RecordText &RecordText::Number(double value) { return Text(FormatG(value).c_str()); }

RecordText &RecordText::Unsigned(std::uint64_t value) {
    return Text(std::to_string(value).c_str());
}

RecordText &RecordText::Signed(std::int64_t value) { return Text(std::to_string(value).c_str()); }

RecordText &RecordText::Byte(std::uint8_t value) {
    if (used_ + 1 < buffer_.size()) buffer_[used_++] = static_cast<char>(value);
    return *this;
}

void RecordText::WriteTo(const SceneWriter *writer) const {
    if (writer && writer->write) {
        writer->write(writer->data, buffer_.data(), static_cast<std::int32_t>(buffer_.size()));
    }
}

void WriteTextRecord(const SceneWriter *writer, const char *text) {
    if (writer && writer->write && text) {
        writer->write(writer->data, text, static_cast<std::int32_t>(std::strlen(text)));
    }
}

void ReadRecord(const SceneReader *reader, char *buffer, std::int32_t size) {
    if (size <= 0) return;
    buffer[0] = '\0';
    if (reader && reader->read) reader->read(reader->data, buffer, size);
    buffer[size - 1] = '\0';
}

void ReadTextRecord(const SceneReader *reader, TextString &value) {
    if (!reader || !reader->read) return;
    char buffer[LineLimit + 1] = {};
    const std::int32_t length = reader->read(reader->data, buffer, static_cast<std::int32_t>(LineLimit));
    if (length < 0) return;
    buffer[LineLimit] = '\0';
    value = buffer;
}
