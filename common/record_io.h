// Stored settings: a reader that takes fields in order and stops at the first one missing or
// unreadable (leaving it and the rest as they were), and a writer that builds a record in a
// zero-filled buffer of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_string.h"
#include "host/services.h"

class FieldReader {
public:
    explicit FieldReader(const char *text) : cursor_(text ? text : "") {}

    // Each read skips white space first (Char after it too), leaves its target untouched and
    // fails from then on once one field could not be read. Numbers are decimal: hexadecimal
    // forms (0x...), inf, infinity and nan are unreadable fields.
    FieldReader &Double(double &value);
    FieldReader &Float(float &value);
    FieldReader &Unsigned16(std::uint16_t &value);
    FieldReader &Unsigned32(std::uint32_t &value);
    FieldReader &Signed32(std::int32_t &value);
    // An unsigned 16-bit number of which any non-zero value gives 1.
    FieldReader &Flag16(std::uint8_t &value);
    // An unsigned 32-bit number of which any non-zero value gives 1.
    FieldReader &Flag32(std::uint8_t &value);
    // The next character after white space.
    FieldReader &Char(std::uint8_t &value);
    // Exactly one character, whatever it is.
    FieldReader &SkipOne();
    // The rest of the line (at most 255 characters); the line feed is consumed.
    FieldReader &Line(TextString &value);

    bool ok() const { return ok_; }
    const char *rest() const { return cursor_; }

private:
    bool UnsignedField(unsigned long long &value);
    bool DecimalField(std::string &number);
    void SkipSpace();

    const char *cursor_;
    bool ok_ = true;
};

// Builds one record in a zero-filled buffer of `size` bytes; text beyond the buffer is cut
// so that a NUL always ends it.
class RecordText {
public:
    explicit RecordText(std::size_t size) : buffer_(size, '\0') {}

    RecordText &Text(const char *text);
    RecordText &Number(double value);  // the %g format
    RecordText &Unsigned(std::uint64_t value);
    RecordText &Signed(std::int64_t value);
    RecordText &Byte(std::uint8_t value);  // one raw character
    RecordText &Space() { return Text(" "); }

    const char *data() const { return buffer_.data(); }
    std::size_t length() const { return used_; }
    // Hands the whole buffer, its size as the length, to the writer.
    void WriteTo(const SceneWriter *writer) const;

private:
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// Stores one record of exactly the text's characters, without terminator.
void WriteTextRecord(const SceneWriter *writer, const char *text);

// Reads the next record into buffer (size bytes); buffer holds "" when none is left.
void ReadRecord(const SceneReader *reader, char *buffer, std::int32_t size);

// Reads the next record, asked for with the maximum 255, into value: the text as read, empty
// when the host gives none.
void ReadTextRecord(const SceneReader *reader, TextString &value);
