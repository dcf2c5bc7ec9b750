#include "common/record_io.h"

#include <gtest/gtest.h>

TEST(FieldReader, StopsAtTheFirstUnreadableField) {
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

TEST(FieldReader, UnsignedFieldsWrapLikeTheCLibrary) {
    std::uint16_t small = 0;
    std::uint32_t big = 0;
    std::uint8_t flag = 0, flag32 = 0;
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
    reader.Char(c1).Char(c2).SkipOne().Line(tag).Line(exclude);
    EXPECT_EQ(c1, 'A');
    EXPECT_EQ(c2, 'B');
    EXPECT_TRUE(tag.Equals("rest of line"));
    EXPECT_TRUE(exclude.Equals("next line"));
}

TEST(RecordText, BuildsInAZeroFilledBufferOfFixedSize) {
    RecordText record(8);
    record.Number(1.5).Space().Unsigned(12345678);
    EXPECT_STREQ(record.data(), "1.5 123");  // cut to leave the NUL
    EXPECT_EQ(record.length(), 7u);
}
