// The KOVA user record: name cut and zero tail, the other fields passed through bit for bit.
#include "export/kova_record.h"

#include <gtest/gtest.h>

namespace quentrix {
namespace {

// Every byte differs, so a field read from the wrong offset shows at once.
KovaRecord CountingRecord(std::uint8_t name_length) {
  KovaRecord record{};
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(0x41 + i);
  record[common::kova_offset::NameLength] = name_length;
  return record;
}

TEST(KovaRecord, LongStoredNameIsCutTo25AndWrittenBackWithZeros) {
  const KovaRecord in = CountingRecord(40);
  const KovaUserEntry entry = ReadKovaRecord(in);
  EXPECT_EQ(std::string(in.begin() + 1, in.begin() + 26), entry.Name);

  const KovaRecord out = WriteKovaRecord(entry);
  EXPECT_EQ(25, out[0]);
  for (std::size_t i = 1; i <= 25; ++i) EXPECT_EQ(in[i], out[i]) << i;
  for (std::size_t i = 26; i <= 35; ++i) EXPECT_EQ(0, out[i]) << i;
  // Both dates, the user number, the security level and the status: unchanged.
  for (std::size_t i = 36; i < common::kKovaRecordSize; ++i) EXPECT_EQ(in[i], out[i]) << i;
}

TEST(KovaRecord, BytesAfterAShortNameAreZeroedOnWriting) {
  const KovaRecord in = CountingRecord(10);  // name bytes 11..35 hold non-zero values
  const KovaUserEntry entry = ReadKovaRecord(in);
  EXPECT_EQ(10u, entry.Name.size());
  const KovaRecord out = WriteKovaRecord(entry);
  EXPECT_EQ(10, out[0]);
  for (std::size_t i = 1; i <= 10; ++i) EXPECT_EQ(in[i], out[i]) << i;
  for (std::size_t i = 11; i <= 35; ++i) EXPECT_EQ(0, out[i]) << i;
}

TEST(KovaRecord, NumberFieldsAreLittleEndianAtTheirOffsets) {
  KovaUserEntry entry;
  entry.Name = "Ann";
  entry.DateAdded = 0x01020304;
  entry.ExpiryDate = -2;
  entry.UserNumber = {0xA1, 0xB2, 0xC3, 0xD4};
  entry.SecurityLevel = 0x0110;
  entry.Status = 5;
  const KovaRecord out = WriteKovaRecord(entry);
  const KovaRecord expected = {3,    'A',  'n',  'n',  0,    0,    0,    0,    0,    0,    0,
                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                               0,    0,    0,    0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                               0xA1, 0xB2, 0xC3, 0xD4, 0x10, 0x01, 5};
  EXPECT_EQ(expected, out);
  EXPECT_EQ(entry, ReadKovaRecord(out));
}

TEST(KovaRecord, EntryNameLongerThan25IsWrittenWith25) {
  KovaUserEntry entry;
  entry.Name = std::string(30, 'x');
  const KovaRecord out = WriteKovaRecord(entry);
  EXPECT_EQ(25, out[0]);
  EXPECT_EQ(0, out[26]);
}

}  // namespace
}  // namespace quentrix
