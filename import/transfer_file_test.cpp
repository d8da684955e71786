// The transfer file: records with their texts and fixed block, the header check, and a record
// cut short by the end of the file.
#include "import/transfer_file.h"

#include <gtest/gtest.h>

#include "common/codec.h"
#include "common/random.h"
#include "platform/runtime_error.h"
#include "platform/testing/memory_file_system.h"

namespace talvorn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes transfer files byte by byte and reads them back through TransferSource. This helper lays
// a record out as the reader expects it: the number of texts, each text behind its length byte,
// then the fixed block, which has no length of its own. The tests go through the header check,
// records with very different texts, and a record cut at each possible place. Counts and lengths
// are one byte, so a test must stay within 255 for both.
void PutRecord(Bytes& out, const std::vector<std::string>& fields, const Bytes& fixed = {}) {
  out.push_back(static_cast<std::uint8_t>(fields.size()));
  for (const std::string& f : fields) {
    out.push_back(static_cast<std::uint8_t>(f.size()));
    out.insert(out.end(), f.begin(), f.end());
  }
  out.insert(out.end(), fixed.begin(), fixed.end());
}

std::string Scramble(std::string_view text) {
  // Being local, the generator is made on the first call, so it is ready when the constants below
  // are initialised before any test runs.
  static common::Random random(5);
  return common::ScrambleText(text, random);
}

// The configured identification and this build's date as the driver holds them.
const std::string kIdent = Scramble("KVA");
// Matches "12-01-2026" in the file, which the header check turns to day first before it compares.
const std::string kShownDate = Scramble("01-12-2026");  // day first

struct HeaderCase {
  const char* what;
  std::vector<std::string> ident;
  std::vector<std::string> date;
  std::vector<std::string> count;
  bool accepted;
  std::int32_t announced;
};

TEST(TransferFile, HeaderCheck) {
  // Extra fields in a header record do no harm, and blanks before the count are accepted, but a
  // blank after it gives 0. A bad or absent count still leaves the file accepted; a wrong
  // identification or date does not. In the last row the file's date is turned round as well, to
  // "12-01-2026", and so does not match.
  const HeaderCase cases[] = {
      {"accepted", {Scramble("KVA")}, {Scramble("12-01-2026")}, {"25"}, true, 25},
      {"extra fields skipped",
       {Scramble("KVA"), "x"},
       {Scramble("12-01-2026"), "y", "z"},
       {"  25", "9"},
       true,
       25},
      {"count with a trailing blank",
       {Scramble("KVA")},
       {Scramble("12-01-2026")},
       {"25 "},
       true,
       0},
      {"count of letters", {Scramble("KVA")}, {Scramble("12-01-2026")}, {"many"}, true, 0},
      {"no count field", {Scramble("KVA")}, {Scramble("12-01-2026")}, {}, true, 0},
      {"identification in other case",
       {Scramble("kva")},
       {Scramble("12-01-2026")},
       {"1"},
       false,
       0},
      {"no identification field", {}, {Scramble("12-01-2026")}, {"1"}, false, 0},
      {"another build's date", {Scramble("KVA")}, {Scramble("12-02-2026")}, {"1"}, false, 0},
      {"date already day first", {Scramble("KVA")}, {Scramble("01-12-2026")}, {"1"}, false, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes;
    PutRecord(bytes, c.ident);
    PutRecord(bytes, c.date);
    PutRecord(bytes, c.count);
    // A user record behind the header shows where the source stands after the check.
    PutRecord(bytes, {"user"}, Bytes(11, 7));
    platform::testing::MemoryFileSystem files;
    files.PutFile("/USERS.KVA", bytes);
    platform::ByteFile file(files);
    ASSERT_TRUE(file.Open("/USERS.KVA", platform::OpenRead));
    TransferSource source(file);
    const HeaderCheck check = CheckTransferHeader(source, kIdent, kShownDate, true);
    EXPECT_EQ(c.accepted, check.accepted);
    EXPECT_EQ(c.announced, check.announced);
    // Only acceptance promises a position at the first user record, so refused files are read no
    // further.
    if (check.accepted) {
      TransferRecord record;
      std::array<std::uint8_t, 11> fixed{};
      ASSERT_TRUE(source.ReadTransferRecord(11, &record, fixed));
      EXPECT_EQ("user", TransferFieldText(record, 1));
      EXPECT_TRUE(source.AtEnd());
    }
  }
}

TEST(TransferFile, UserRecordsWithAnyNumberOfTexts) {
  Bytes bytes;
  PutRecord(bytes, {"name", "two", "three"}, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  // A record without texts is only its count byte and the fixed block, 12 bytes in all.
  PutRecord(bytes, {}, Bytes(11, 0xEE));
  // 255 is the longest text that a one-byte length can give.
  PutRecord(bytes, {std::string(255, 'x')}, Bytes(11, 0));
  platform::testing::MemoryFileSystem files;
  files.PutFile("/K", bytes);
  platform::ByteFile file(files);
  ASSERT_TRUE(file.Open("/K", platform::OpenRead));
  TransferSource source(file);
  TransferRecord record;
  std::array<std::uint8_t, 11> fixed{};
  ASSERT_TRUE(source.ReadTransferRecord(11, &record, fixed));
  EXPECT_EQ(3, record.field_count);
  EXPECT_EQ("name", TransferFieldText(record, 1));
  EXPECT_EQ("three", TransferFieldText(record, 3));
  // One past the last text gives an empty text, not an error.
  EXPECT_EQ("", TransferFieldText(record, 4));
  EXPECT_EQ(11, fixed[10]);
  ASSERT_TRUE(source.ReadTransferRecord(11, &record, fixed));
  // The same TransferRecord is used again, so this also shows that the texts of the record before
  // are gone.
  EXPECT_EQ("", TransferFieldText(record, 1));
  EXPECT_EQ(0xEE, fixed[0]);
  ASSERT_TRUE(source.ReadTransferRecord(11, &record, fixed));
  EXPECT_EQ(255u, TransferFieldText(record, 1).size());
  EXPECT_TRUE(source.AtEnd());
}

TEST(TransferFile, RecordCutByTheEndIsAReadBeyondTheEnd) {
  Bytes whole;
  PutRecord(whole, {"name"}, Bytes(11, 1));
  // The whole record is 1 + 1 + 4 + 11 = 17 bytes. A cut at 1 loses the length byte, cuts at 2 to
  // 5 end before or inside the text, and cuts at 6 to 16 leave the fixed block absent or short.
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    platform::testing::MemoryFileSystem files;
    files.PutFile("/K", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    platform::ByteFile file(files);
    ASSERT_TRUE(file.Open("/K", platform::OpenRead));
    TransferSource source(file);
    TransferRecord record;
    std::array<std::uint8_t, 11> fixed{};
    EXPECT_FALSE(source.ReadTransferRecord(11, &record, fixed));
    // A failed read leaves the position at the record's start, however far it got.
    EXPECT_EQ(0u, source.position());
    try {
      // This call does not return, so the block can be left only by an exception; code 100 is the
      // read beyond the end of the file.
      source.ReportCutRecord();
    } catch (const platform::RuntimeError& error) {
      EXPECT_EQ(100, error.code);
    }
  }
}

}  // namespace
}  // namespace talvorn
