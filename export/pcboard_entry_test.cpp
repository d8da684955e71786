// A PCBoard user as a KOVA user entry: capitalisation, expiry century, security level, status.
#include "export/pcboard_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "common/codec.h"

namespace quentrix {
namespace {

using PcbRecord = std::array<std::uint8_t, common::kUsersRecordSize>;

// A counting pattern everywhere, then the fields the entry reads.
PcbRecord MakePcbRecord(std::string_view name, std::string_view expiry, std::uint8_t level,
                        std::uint8_t expired_level, char delete_flag) {
  PcbRecord r{};
  // Because 7 shares no factor with 256, the pattern repeats only after 256 bytes, so a field
  // taken from a nearby wrong offset gives a different value.
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // The name is laid over blanks, so a short one ends in the trailing blanks that PcbUserName
  // strips. The copy checks no length: a name longer than kUserNameWidth would run into the bytes
  // after the field.
  std::fill_n(r.begin(), common::kUserNameWidth, ' ');
  std::copy(name.begin(), name.end(), r.begin());
  std::copy(expiry.begin(), expiry.end(), r.begin() + common::users_offset::ExpiryDate);
  r[common::users_offset::SecurityLevel] = level;
  r[common::users_offset::ExpiredSecurityLevel] = expired_level;
  r[common::users_offset::DeleteFlag] = static_cast<std::uint8_t>(delete_flag);
  return r;
}

TEST(PcboardEntry, CapitalisationFollowsTheCharacterBeforeEachLetter) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In "JOHN  SMITH" the blank at index 4 upper-cases index 5, another blank, and the scan resumes
  // at index 6, where S is just a letter and is lowered. The first character passes no capital on,
  // hence "3rd" and the small b after a leading \x8E; in "  x" it is the second blank that raises
  // the x. The \x8E literals are split because a following B would be read as a further hex digit.
  const Case cases[] = {
      {"JOHN SMITH", "John Smith"},
      {"JOHN  SMITH", "John  smith"},  // the second blank takes the capital
      {"MARY-ANN O'NEIL", "Mary-Ann O'Neil"},
      {"jOHN", "John"},
      {"", ""},
      {"a", "A"},
      {"3RD", "3rd"},
      {"A1B2C", "A1B2C"},  // each digit capitalises the character after it
      {"  x", "  X"},
      {"O\x8E"
       "BRIEN",
       "O\x8E"
       "Brien"},  // a byte above 127 never changes, but counts as a non-letter
      {"\x8E"
       "BC",
       "\x8E"
       "bc"},
      {"DE'", "De'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, CapitaliseName(c.in));
  }
}

TEST(PcboardEntry, ExpiryDateGetsItsCenturyFromTheYear) {
  struct Case {
    const char* yymmdd;
    std::int32_t packed;
  };
  // A packed date is MMDDCCYY with its digits reversed: 12311999 becomes 99911321. A leading zero
  // of the month is lost when the text is read as a number, so 01012000 counts as 1012000,
  // reverses to 2101 and is multiplied by 10 to give 21010.
  const Case cases[] = {
      {"991231", 99911321},  // 12-31-1999
      {"591231", 95021321},  // 12-31-2059
      {"601231", 6911321},   // 12-31-1960
      {"000101", 21010},     // 01-01-2000
      {"050101", 50021010},  // 01-01-2005
      {"000000", 0},        {"      ", 0}, {"ABCDEF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yymmdd);
    std::array<std::uint8_t, common::kPcbDateWidth> field{};
    std::copy_n(c.yymmdd, common::kPcbDateWidth, field.begin());
    EXPECT_EQ(c.packed, PcbExpiryToPacked(field));
  }
}

// The integer working of six digits against the text conversions, over every month and year
// field and the day fields around the edges; a zero month shows the conversions' odd corners.
TEST(PcboardEntry, SixDigitExpiryAgreesWithTheTextConversions) {
  const int days[] = {0, 1, 9, 10, 31, 60, 99};
  for (int yy = 0; yy < 100; ++yy) {
    for (int mm = 0; mm < 100; ++mm) {
      for (const int dd : days) {
        char text[7];
        std::snprintf(text, sizeof text, "%02d%02d%02d", yy, mm, dd);
        std::array<std::uint8_t, common::kPcbDateWidth> field{};
        std::copy_n(text, common::kPcbDateWidth, field.begin());
        const DatedPacked expected = WithDayNumber(PcbExpiryToPacked(field));
        ASSERT_EQ(expected, PcbExpiry(field)) << text;
      }
    }
  }
  // A single character that is not a digit must send PcbExpiry to the text conversions, whatever
  // its position. The last literal is split so that the 1 does not join the \x01 escape.
  for (const char* odd : {"99123 ", " 91231", "+91231", "-91231",
                          "9912\x01"
                          "1"}) {
    std::array<std::uint8_t, common::kPcbDateWidth> field{};
    std::copy_n(odd, common::kPcbDateWidth, field.begin());
    EXPECT_EQ(WithDayNumber(PcbExpiryToPacked(field)), PcbExpiry(field)) << odd;
  }
}

TEST(PcboardEntry, ExpiredLevelAppliesFromTheDayAfterExpiry) {
  struct Case {
    const char* expiry;
    std::int32_t today;
    std::uint16_t level;
  };
  // Packed values do not sort by date (99911321 in 1999 is larger than 50022010 in 2005), so the
  // entry compares day numbers: 20050102 is above 20050101 and gives level 20, while 20041231 is
  // below it and leaves 90. An expiry of zero means no date, so the normal level stays.
  const Case cases[] = {
      {"050101", 50022010, 20},  // today 01-02-2005: expired
      {"050101", 50021010, 90},  // today 01-01-2005: the expiry day itself
      {"050101", 40021321, 90},  // today 12-31-2004
      {"000000", 50022010, 90},  // no expiry date
      {"      ", 50022010, 90},
  };
  common::Random random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expiry) + " " + std::to_string(c.today));
    const PcbRecord record = MakePcbRecord("ANN", c.expiry, 90, 20, 'N');
    EXPECT_EQ(c.level, MakeEntryFromPcbUser(record, WithDayNumber(c.today), random).SecurityLevel);
  }
}

TEST(PcboardEntry, StatusIsOneOnlyForAnUpperCaseN) {
  common::Random random(7);
  for (const char flag : {'N', 'Y', 'n', ' ', '\0'}) {
    SCOPED_TRACE(static_cast<int>(flag));
    const PcbRecord record = MakePcbRecord("ANN", "000000", 1, 2, flag);
    EXPECT_EQ(flag == 'N' ? 1 : 5,
              MakeEntryFromPcbUser(record, WithDayNumber(50021010), random).Status);
  }
}

TEST(PcboardEntry, EntryCarriesTheNameTodayAndANewScrambledNumber) {
  common::Random random(12345);
  const PcbRecord record = MakePcbRecord("JOHN  SMITH", "991231", 10, 11, 'N');
  for (int i = 0; i < 50; ++i) {
    const KovaUserEntry entry = MakeEntryFromPcbUser(record, WithDayNumber(50021010), random);
    EXPECT_EQ("John  smith", entry.Name);
    EXPECT_EQ(50021010, entry.DateAdded);
    EXPECT_EQ(99911321, entry.ExpiryDate);
    // The stored bytes are scrambled, so the range can be checked only after undoing that; 50
    // draws from one generator test it on more than a single number.
    const std::uint32_t number = common::UnscrambleNumber<4>(entry.UserNumber);
    EXPECT_GE(number, 1000000u);
    EXPECT_LE(number, 1999999u);
  }
}

TEST(PcboardEntry, NameOfBlanksGivesAnEmptyName) {
  common::Random random(1);
  const PcbRecord record = MakePcbRecord("", "000000", 1, 2, 'N');
  EXPECT_EQ("", MakeEntryFromPcbUser(record, WithDayNumber(50021010), random).Name);
}

TEST(PcboardEntry, AReusedEntryTakesEachUserWhole) {
  struct NameCase {
    const char* pcb_name;
    char delete_flag;
    const char* name;  // the entry's name
    std::uint8_t status;
  };
  // The names go from full width to short to empty, so characters left over from an earlier user
  // would show in the next name. The first two fill all 25 bytes and end in a letter after a
  // blank, which puts a capital at the very last position.
  constexpr NameCase kCases[] = {
      {"MARY-ANN O'NEIL VAN DER B", 'N', "Mary-Ann O'Neil Van Der B", 1},  // the whole field
      {"ABCDEFGHIJKLMNOPQRSTUVW Y", 'Y', "Abcdefghijklmnopqrstuvw Y", 5},
      {"JO", 'N', "Jo", 1},
      {"", 'Y', "", 5},
  };
  common::Random random(7);
  KovaUserEntry entry;
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.pcb_name);
    MakeEntryFromPcbUser(MakePcbRecord(c.pcb_name, "991231", 10, 11, c.delete_flag),
                         WithDayNumber(50021010), random, entry);
    EXPECT_EQ(c.name, entry.Name);
    EXPECT_EQ(c.status, entry.Status);
  }
}

}  // namespace
}  // namespace quentrix
