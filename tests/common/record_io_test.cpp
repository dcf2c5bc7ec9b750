/*
 * Checks both directions of a record's text. FieldReader takes fields from left to right through
 * chained calls that share one position and one ok state, so a failed field also stops the calls
 * after it. RecordText appends fields to a buffer whose size is fixed at the start.
 */
#include "common/record_io.h"

#include <gtest/gtest.h>

TEST(FieldReader, StopsAtTheFirstUnreadableField) {
    // The starting values occur nowhere in the text, so a field that was not read can be told from
    // one that was.
    double a = -1, b = -1, c = -1;
    std::uint16_t n = 7;
    FieldReader reader("1.5 2 x 4");
    reader.Double(a).Double(b).Unsigned16(n).Double(c);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(n, 7);   // "x" is not a number
    EXPECT_EQ(c, -1);  // nor is anything after it read
    EXPECT_FALSE(reader.ok());
}

// A number ends where the text can no longer continue it: "1e+2x" gives 100, and "2e", an exponent
// without digits, gives 2.
TEST(FieldReader, NumbersAreDecimal) {
    const struct {
        const char *text;
        double expected;
    } decimals[] = {{"1e3", 1000},   {"-2.5E-1", -0.25}, {".5", 0.5},    {"5.", 5},
                    {"+7", 7},       {"007", 7},         {"1e+2x", 100}, {"2e", 2},
                    {"3.5e-x", 3.5}, {"1.25e-2", 0.0125}};
    for (const auto &c : decimals) {
        double value = -1;
        float single = -1;
        EXPECT_TRUE(FieldReader(c.text).Double(value).ok()) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
        FieldReader(c.text).Float(single);
        EXPECT_EQ(single, static_cast<float>(c.expected)) << c.text;
    }
    // Not numbers: reading stops there, that field and the ones after it keep what they held.
    for (const char *field : {"0x1p3", "-0X10", "0x.8", "inf", "+INF", "infinity", "-Infinity",
                              "nan", "NAN(1)", ".", "-", "e5", "x"}) {
        // The field stands between two good numbers: b shows that it was refused, and c that the 4
        // behind it was not reached.
        const std::string text = std::string("1.5 ") + field + " 4";
        double a = -1, b = -1, c = -1;
        float f = -1;
        std::uint16_t n = 7;
        FieldReader reader(text.c_str());
        EXPECT_FALSE(reader.Double(a).Double(b).Double(c).ok()) << field;
        EXPECT_EQ(a, 1.5) << field;
        EXPECT_EQ(b, -1) << field;
        EXPECT_EQ(c, -1) << field;
        FieldReader(field).Float(f);
        EXPECT_EQ(f, -1) << field;
        FieldReader(field).Unsigned16(n);
        EXPECT_EQ(n, 7) << field;
    }
    // The hexadecimal form is not read as its leading 0 in an integer field either.
    std::uint32_t big = 9;
    EXPECT_FALSE(FieldReader("0x10").Unsigned32(big).ok());
    EXPECT_EQ(big, 9u);
}

TEST(FieldReader, UnsignedFieldsWrapLikeTheCLibrary) {
    std::uint16_t small = 0;
    std::uint32_t big = 0;
    std::uint8_t flag = 0, flag32 = 0;
    // Flag16 cuts to 16 bits before testing for zero, while Flag32 still sees 65536 and stores 1.
    FieldReader("-1 -1 65536 65536").Unsigned16(small).Unsigned32(big).Flag16(flag).Flag32(flag32);
    EXPECT_EQ(small, 65535);
    EXPECT_EQ(big, 4294967295u);
    EXPECT_EQ(flag, 0);  // 65536 is 0 in 16 bits
    EXPECT_EQ(flag32, 1);
}

TEST(FieldReader, CharactersAndLines) {
    std::uint8_t c1 = 0, c2 = 0;
    TextString tag, exclude;
    FieldReader reader(" A\tB rest of line\nnext line\n");
    // Char passes over white space, but Line does not, so SkipOne must take the space after B or
    // the tag would begin with it.
    reader.Char(c1).Char(c2).SkipOne().Line(tag).Line(exclude);
    EXPECT_EQ(c1, 'A');
    EXPECT_EQ(c2, 'B');
    EXPECT_TRUE(tag.Equals("rest of line"));
    EXPECT_TRUE(exclude.Equals("next line"));
}

TEST(RecordText, BuildsInAZeroFilledBufferOfFixedSize) {
    RecordText record(8);
    // The whole text would be 12 characters; 8 bytes hold 7 and the NUL, so three digits of the
    // number fit.
    record.Number(1.5).Space().Unsigned(12345678);
    EXPECT_STREQ(record.data(), "1.5 123");  // cut to leave the NUL
    EXPECT_EQ(record.length(), 7u);
}
