#include "common/record_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/number_format.h"

namespace {
constexpr std::size_t LineLimit = 255;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// After an optional sign, the hexadecimal form "0x" (or "0X"): not a decimal number, so not a
// number at all in a record.
bool HexadecimalForm(const char *text) {
    if (*text == '+' || *text == '-') ++text;
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// The end of the decimal number that begins at text, or text itself when none does: an
// optional sign, digits with an optional decimal point (at least one digit), then an optional
// exponent (e or E, an optional sign, digits). Hexadecimal floats, inf, infinity and nan are
// not decimal numbers.
const char *DecimalNumberEnd(const char *text) {
    if (HexadecimalForm(text)) return text;
    const char *p = text;
    if (*p == '+' || *p == '-') ++p;
    const char *mantissa = p;
    while (IsDigit(*p)) ++p;
    bool digits = p != mantissa;
    if (*p == '.') {
        const char *fraction = ++p;
        while (IsDigit(*p)) ++p;
        digits = digits || p != fraction;
    }
    if (!digits) return text;
    if (*p == 'e' || *p == 'E') {
        const char *exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (IsDigit(*exponent)) {
            while (IsDigit(*exponent)) ++exponent;
            p = exponent;
        }
    }
    return p;
}
}  // namespace

void FieldReader::SkipSpace() {
    while (*cursor_ && std::isspace(static_cast<unsigned char>(*cursor_))) ++cursor_;
}

bool FieldReader::UnsignedField(unsigned long long &value) {
    if (!ok_) return false;
    SkipSpace();
    // As the C library reads %u: an optional sign, then decimal digits; "-1" wraps. A number
    // is decimal: the hexadecimal form is not read as its leading 0.
    const char *p = cursor_;
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p) || HexadecimalForm(cursor_)) return ok_ = false;
    char *end = nullptr;
    value = std::strtoull(cursor_, &end, 10);
    cursor_ = end;
    return true;
}

bool FieldReader::DecimalField(std::string &number) {
    if (!ok_) return false;
    SkipSpace();
    const char *end = DecimalNumberEnd(cursor_);
    if (end == cursor_) return ok_ = false;
    // Only the checked decimal text reaches the C library, which also reads other forms.
    number.assign(cursor_, end);
    cursor_ = end;
    return true;
}

FieldReader &FieldReader::Double(double &value) {
    std::string number;
    if (DecimalField(number)) value = std::strtod(number.c_str(), nullptr);
    return *this;
}

FieldReader &FieldReader::Float(float &value) {
    std::string number;
    if (DecimalField(number)) value = std::strtof(number.c_str(), nullptr);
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
    // The text as read; the read's result is not relied on, as hosts differ in what it means.
    char buffer[LineLimit + 1] = {};
    reader->read(reader->data, buffer, static_cast<std::int32_t>(LineLimit));
    buffer[LineLimit] = '\0';
    value = buffer;
}
