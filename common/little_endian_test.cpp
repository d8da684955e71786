// The little-endian accessors: byte order, the full range, and writes that touch only their
// own bytes.
#include "common/little_endian.h"

#include <gtest/gtest.h>

#include <vector>

namespace common {
namespace {

// The guard bytes 0xAA and 0xBB at both ends reveal a write that strays outside its field.
TEST(LittleEndian, LowByteComesFirstAndNeighboursStay) {
  std::vector<std::uint8_t> bytes = {0xAA, 0x78, 0x56, 0x34, 0x12, 0xBB};
  EXPECT_EQ(0x12345678u, ReadLe32(bytes, 1));
  EXPECT_EQ(0x5678u, ReadLe16(bytes, 1));
  // This read deliberately straddles the number's last byte and the guard.
  EXPECT_EQ(0xBB12u, ReadLe16(bytes, 4));

  WriteLe32(bytes, 1, 0xFFFFFFFE);
  EXPECT_EQ((std::vector<std::uint8_t>{0xAA, 0xFE, 0xFF, 0xFF, 0xFF, 0xBB}), bytes);
  // Overwrites only the middle two bytes of the earlier 32-bit value. The set top bit would expose
  // sign extension.
  WriteLe16(bytes, 2, 0x8001);
  EXPECT_EQ((std::vector<std::uint8_t>{0xAA, 0xFE, 0x01, 0x80, 0xFF, 0xBB}), bytes);
  EXPECT_EQ(0xFF8001FEu, ReadLe32(bytes, 1));

  std::vector<std::uint8_t> appended = {7};
  AppendLe16(appended, 0xABCD);
  EXPECT_EQ((std::vector<std::uint8_t>{7, 0xCD, 0xAB}), appended);
}

TEST(LittleEndian, AnyWidthUpToEightBytesRoundTripsAndKeepsItsNeighbours) {
  std::vector<std::uint8_t> bytes(10, 0xEE);
  WriteLe(bytes, 1, 0x0102030405060708ull, 8);
  EXPECT_EQ((std::vector<std::uint8_t>{0xEE, 8, 7, 6, 5, 4, 3, 2, 1, 0xEE}), bytes);
  EXPECT_EQ(0x0102030405060708ull, ReadLe(bytes, 1, 8));
  EXPECT_EQ(0x0708u, ReadLe(bytes, 1, 2));
  // The four-byte write replaces the low half, 05060708; the high half, 01020304, lies in the
  // following bytes and must survive.
  WriteLe(bytes, 1, 0xFFFFFFFFull, 4);
  EXPECT_EQ(0x01020304FFFFFFFFull, ReadLe(bytes, 1, 8));
  EXPECT_EQ(ReadLe32(bytes, 1), ReadLe(bytes, 1, 4));
}

}  // namespace
}  // namespace common
