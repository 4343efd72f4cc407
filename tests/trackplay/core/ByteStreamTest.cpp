/*
 * Checks a byte buffer with a cursor: reads in both byte orders, fixed-width text, reads beyond
 * the end and writes that append. Each test builds its own stream, and expected values depend on
 * where the earlier calls left the cursor.
 */
#include <gtest/gtest.h>

#include "trackplay/core/ByteStream.h"

namespace trackplay {
namespace {

TEST(ByteStream, ReadsBothByteOrders) {
  ByteStream s({0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE});
  EXPECT_EQ(s.readUnsignedInt(), 0x12345678u);
  EXPECT_EQ(s.readShort(), -2);
  s.endian = Endian::Little;
  s.position(0);
  EXPECT_EQ(s.readUnsignedShort(), 0x3412);
  // The short left the cursor at 2, so bytes 56 78 FF FE, lowest first, give 0xFEFF7856.
  EXPECT_EQ(s.readInt(), static_cast<int32_t>(0xFEFF7856));
}

TEST(ByteStream, TextFieldsConsumeTheirWholeWidth) {
  ByteStream s({'a', 'b', 0, 'c', 'd', 'e'});
  EXPECT_EQ(s.readString(4), "ab");
  EXPECT_EQ(s.position(), 4);
  EXPECT_EQ(s.readString(2), "de");
}

TEST(ByteStream, ReadsPastTheEndRaiseEndOfData) {
  ByteStream s({1, 2, 3});
  s.position(2);
  EXPECT_THROW(s.readUnsignedShort(), EndOfDataError);
  EXPECT_EQ(s.position(), 2) << "a failed read consumes nothing";
  s.position(100);
  EXPECT_THROW(s.readByte(), EndOfDataError);
  EXPECT_THROW(s.readString(1), EndOfDataError);
}

TEST(ByteStream, WritesGrowTheBuffer) {
  ByteStream s({}, Endian::Little);
  s.writeShort(-2);
  s.writeInt(0x01020304);
  s.writeString("ok");
  EXPECT_EQ(s.data, (std::vector<uint8_t>{0xFE, 0xFF, 4, 3, 2, 1, 'o', 'k'}));
}

}  // namespace
}  // namespace trackplay
