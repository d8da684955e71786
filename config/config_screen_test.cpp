// The configuration screen: what is drawn where, the fields it edits, and the read-back rules.
#include "config/config_screen.h"

#include <gtest/gtest.h>

#include "common/codec.h"
#include "config/testing/test_console.h"

namespace talvcfg {
namespace {

using namespace testing;

// A record with every field set, the site number editable.
ConfigRecord SampleRecord() {
  // Defaults makes the site number editable; tests that need it locked clear that byte themselves.
  ConfigRecord record = ConfigRecord::Defaults("abcd");
  record.SetLogPath("C:\\LOG");
  record.SetKovaPath("D:\\KOVA\\IN");
  record.SetBasicSecurity(10);
  record.SetSiteNumber(5);
  record.SetPageLength(23);
  record.SetExpertMode('N');
  record.SetDeleteFlag('Y');
  record.SetProtocol('Z');
  return record;
}

common::Banner SampleBanner() {
  common::Banner banner;
  banner.version = "1.00";
  // DrawConfigScreen unscrambles these texts without being given a key. Using two different keys
  // shows that it does not rely on one fixed key.
  banner.build_date = common::ScrambleTextWithKey("01-12-2026", 3);
  banner.third_line = common::ScrambleTextWithKey("Third line", 5);
  return banner;
}

TEST(ConfigScreen, DrawsBarsTitleBoxLabelsValuesAndHint) {
  TestConsole t;
  common::OffScreenImage image;
  DrawConfigScreen(t.console, image, SampleBanner(), SampleRecord());
  const platform::ScreenImage& s = t.screen();
  using platform::AttrAt;
  using platform::CharAt;
  using platform::RowText;
  EXPECT_EQ(219, CharAt(s, 1, 1));
  EXPECT_EQ(219, CharAt(s, 80, 1));
  // RowText is indexed from 0 while screen columns count from 1, so column 26 is index 25. The
  // same shift of one applies to the other substr calls.
  EXPECT_EQ("TALVORN Configuration program", RowText(s, 1).substr(25, 29));
  // The high digit of an attribute is the background and the low digit the text colour: 0x70 is
  // black on light grey.
  EXPECT_EQ(0x70, AttrAt(s, 26, 1));
  EXPECT_EQ(176, CharAt(s, 1, 2));
  EXPECT_EQ(1, AttrAt(s, 1, 2));
  // The far end of the shaded area, which shows that the long fill ran on across the rows.
  EXPECT_EQ(176, CharAt(s, 80, 23));
  EXPECT_EQ(176, CharAt(s, 1, 25));
  EXPECT_EQ(1, AttrAt(s, 1, 25));
  const std::string version = " Version: 1.00 - Last Compiled: 01-12-2026 ";
  // The text has 43 characters, so (80 - 43) / 2 gives column 18, rounded down.
  const int version_column = (80 - static_cast<int>(version.size())) / 2;
  EXPECT_EQ(version, RowText(s, 24).substr(version_column - 1, version.size()));
  EXPECT_EQ(0x70, AttrAt(s, version_column, 24));
  EXPECT_EQ(" Third line ", RowText(s, 25).substr(33, 12));  // (80 - 12) div 2 = 34
  // The box with its edges and shadow.
  EXPECT_EQ(218, CharAt(s, 8, 5));
  // The box edge has two colours: white at the top left corner, 0x7F, and black at the bottom
  // right one, 0x70.
  EXPECT_EQ(0x7F, AttrAt(s, 8, 5));
  EXPECT_EQ(217, CharAt(s, 75, 20));
  EXPECT_EQ(0x70, AttrAt(s, 75, 20));
  // The box ends at column 75 and row 20, so column 76 and row 21 are its shadow, where the
  // attribute is 7.
  EXPECT_EQ(7, AttrAt(s, 76, 10));
  EXPECT_EQ(7, AttrAt(s, 40, 21));
  // Labels and values, black on grey.
  EXPECT_EQ("Log Path: C:\\LOG", RowText(s, 6).substr(13, 16));
  EXPECT_EQ("KOVA Database: D:\\KOVA\\IN", RowText(s, 8).substr(13, 25));
  EXPECT_EQ("Basic Security: 10", RowText(s, 10).substr(13, 18));
  EXPECT_EQ("Site Number: 5", RowText(s, 12).substr(13, 14));
  EXPECT_EQ("Page Length   : 23", RowText(s, 16).substr(13, 18));
  EXPECT_EQ("Expert Mode   : N", RowText(s, 17).substr(13, 17));
  EXPECT_EQ("Protocol      : Z", RowText(s, 17).substr(43, 17));
  EXPECT_EQ("Delete Flag   : Y", RowText(s, 18).substr(13, 17));
  EXPECT_EQ(0x70, AttrAt(s, 14, 6));
  // The hint: "F2 " yellow on grey, the rest black on grey, and the colour left as it was.
  EXPECT_EQ("F2 - Attributes", RowText(s, 14).substr(32, 15));
  // "F2 " covers columns 33 to 35, so column 36 is the first cell after the colour has been
  // switched back.
  EXPECT_EQ(0x7E, AttrAt(s, 33, 14));
  EXPECT_EQ(0x70, AttrAt(s, 36, 14));
  EXPECT_EQ(0x70, t.console.text_attr());
}

TEST(ConfigScreen, SiteNumberIsAFieldOnlyWhenEditable) {
  ConfigRecord record = SampleRecord();
  EXPECT_EQ(8u, ConfigFields(record).size());
  // The record has no setter for this flag, so the test writes the byte directly.
  record.bytes()[config_offset::SiteEditable] = 0;
  const std::vector<FieldItem> fields = ConfigFields(record);
  ASSERT_EQ(7u, fields.size());
  // Row 12 is the site number's row, so no remaining field may lie on it.
  for (const FieldItem& f : fields) EXPECT_NE(12, f.Row);
}

// One editing session and the bytes it must leave. The list in bytes also sets how many are
// compared, so a case can look past the end of a text.
struct EditCase {
  const char* name;
  bool site_editable;
  std::string keys;  // from the Log Path field; Esc ends once they run out
  std::size_t offset;
  std::vector<std::uint8_t> bytes;  // what the record holds there afterwards
};

// Typing starts at the end of a field's text, so three backspaces empty any three-digit number. On
// a shorter one, such as site 5, the extra ones have no effect.
const std::string kErase3 = Repeat(kBackspace, 3);

// Runs each key sequence through the complete form and compares the record's bytes afterwards, so
// navigation, character filters, clamping and read-back are tested together.
TEST(ConfigScreen, EditsLandInTheRightBytes) {
  // The number of tabs selects the field: four reach Page Length, but three are enough when the
  // site is not editable. In the shortened path the length drops from 10 to 7 while the old "\IN"
  // stays in the bytes behind it. After F2 and Esc a typed 7 extends "10" to 107, which shows that
  // the field and its text were kept. In the case of the character last left with, "y" is held on
  // leaving by Tab, and the field emptied on the return visit stores "Y" and not the original "N".
  const EditCase cases[] = {
      {"log path appended",
       true,
       "X",
       config_offset::LogPath,
       {7, 'C', ':', '\\', 'L', 'O', 'G', 'X'}},
      {"kova path shortened keeps the bytes after",
       true,
       "\t" + kErase3,
       config_offset::KovaPath,
       {7, 'D', ':', '\\', 'K', 'O', 'V', 'A', '\\', 'I', 'N'}},
      {"basic security", true, "\t\t" + kErase3 + "42", config_offset::BasicSecurity, {42}},
      {"f2 comes back to the same field",
       true,
       "\t\t" + std::string(kF2) + std::string(kEsc) + "7",
       config_offset::BasicSecurity,
       {107}},
      {"basic security 300 stores 255",
       true,
       "\t\t" + kErase3 + "300",
       config_offset::BasicSecurity,
       {255}},
      {"basic security 999 stores 255",
       true,
       "\t\t" + kErase3 + "999",
       config_offset::BasicSecurity,
       {255}},
      {"basic security 255 stays",
       true,
       "\t\t" + kErase3 + "255",
       config_offset::BasicSecurity,
       {255}},
      {"basic security erased stores 0", true, "\t\t" + kErase3, config_offset::BasicSecurity, {0}},
      {"letters and a fourth digit are ignored",
       true,
       "\t\t" + kErase3 + "1a2b34",
       config_offset::BasicSecurity,
       {123}},
      {"site number", true, "\t\t\t" + kErase3 + "80", config_offset::SiteNumber, {80, 0}},
      {"site number 81 stores 1",
       true,
       "\t\t\t" + kErase3 + "81",
       config_offset::SiteNumber,
       {1, 0}},
      {"site number 0 stores 1", true, "\t\t\t" + kErase3 + "0", config_offset::SiteNumber, {1, 0}},
      {"site number erased stores 1", true, "\t\t\t" + kErase3, config_offset::SiteNumber, {1, 0}},
      {"page length", true, Repeat("\t", 4) + kErase3 + "60", config_offset::PageLength, {60}},
      {"page length 256 stores 255",
       true,
       Repeat("\t", 4) + kErase3 + "256",
       config_offset::PageLength,
       {255}},
      {"page length follows basic security without the site",
       false,
       Repeat("\t", 3) + kErase3 + "61",
       config_offset::PageLength,
       {61}},
      {"the site is skipped and kept",
       false,
       Repeat("\t", 3) + kErase3 + "61",
       config_offset::SiteNumber,
       {5, 0}},
      {"expert mode y stores Y",
       true,
       Repeat("\t", 5) + std::string(kBackspace) + "y",
       config_offset::ExpertMode,
       {'Y'}},
      {"delete flag n stores N",
       true,
       Repeat("\t", 6) + std::string(kBackspace) + "n",
       config_offset::DeleteFlag,
       {'N'}},
      {"protocol x stores X",
       true,
       Repeat("\t", 7) + std::string(kBackspace) + "x",
       config_offset::Protocol,
       {'X'}},
      {"protocol takes digits",
       true,
       Repeat("\t", 7) + std::string(kBackspace) + "7",
       config_offset::Protocol,
       {'7'}},
      {"protocol refuses other characters",
       true,
       Repeat("\t", 7) + std::string(kBackspace) + "@",
       config_offset::Protocol,
       {'Z'}},
      {"an emptied one-character field keeps its character",
       true,
       Repeat("\t", 5) + std::string(kBackspace),
       config_offset::ExpertMode,
       {'N'}},
      {"an emptied field keeps the character it was last left with",
       true,
       Repeat("\t", 5) + std::string(kBackspace) + "y\t" + std::string(kUp) +
           std::string(kBackspace),
       config_offset::ExpertMode,
       {'Y'}},
      {"tab at the last field stays there",
       true,
       Repeat("\t", 9) + std::string(kBackspace) + "q",
       config_offset::Protocol,
       {'Q'}},
      {"up at the first field stays there",
       true,
       std::string(kUp) + "Q",
       config_offset::LogPath,
       {7, 'C', ':', '\\', 'L', 'O', 'G', 'Q'}},
      {"enter never moves",
       true,
       "\r\rQ",
       config_offset::LogPath,
       {7, 'C', ':', '\\', 'L', 'O', 'G', 'Q'}},
      {"f2 opens the attributes and comes back to the field",
       true,
       "\t\t" + std::string(kF2) + "\r" + std::string(kEsc) + "7",
       config_offset::UserFlags,
       {2}},
      {"f1 does nothing",
       true,
       std::string(kF1) + "Q",
       config_offset::LogPath,
       {7, 'C', ':', '\\', 'L', 'O', 'G', 'Q'}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole t;
    // The keys are queued before the form starts, because EditConfig returns only when the form
    // has ended.
    t.Type(c.keys);
    ConfigRecord record = SampleRecord();
    // Set after SampleRecord, whose defaults leave the site editable.
    record.bytes()[config_offset::SiteEditable] = c.site_editable ? 1 : 0;
    EditConfig(t.context, record);
    const std::vector<std::uint8_t> got(
        record.bytes().begin() + static_cast<long>(c.offset),
        record.bytes().begin() + static_cast<long>(c.offset + c.bytes.size()));
    EXPECT_EQ(c.bytes, got);
  }
}

// One editing session and what the screen row must read afterwards, label included.
struct ShownCase {
  const char* name;
  std::string keys;  // from the Log Path field; Esc ends once they run out
  int row;
  const char* shown;  // from column 14, then the rest of the field's cells
};

// Checks the redraw in AfterField, whether the field is left by Tab, by Up or by Esc.
TEST(ConfigScreen, ANumberFieldShowsTheNumberItStoresOnceLeft) {
  // The blanks at the end of the expected texts matter: they prove that digits typed earlier were
  // wiped. "007" has to become "7" followed by three blanks, the field's full four cells.
  const ShownCase cases[] = {
      {"basic security 999 shows 255", "\t\t" + kErase3 + "999\t", 10, "Basic Security: 255 "},
      {"basic security erased shows 0", "\t\t" + kErase3 + "\t", 10, "Basic Security: 0   "},
      {"leading zeros go", "\t\t" + kErase3 + "007" + std::string(kUp), 10, "Basic Security: 7   "},
      {"site 99 shows 1", "\t\t\t" + kErase3 + "99\t", 12, "Site Number: 1   "},
      {"site 0 shows 1 when left with Esc", "\t\t\t" + kErase3 + "0", 12, "Site Number: 1   "},
      {"site 80 stays", "\t\t\t" + kErase3 + "80\t", 12, "Site Number: 80  "},
      {"page length 256 shows 255", Repeat("\t", 4) + kErase3 + "256\t", 16,
       "Page Length   : 255 "},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole t;
    t.Type(c.keys);
    ConfigRecord record = SampleRecord();
    common::OffScreenImage image;
    // The compared row begins with the label, which this call draws; the form's fields carry only
    // the values.
    DrawConfigScreen(t.console, image, SampleBanner(), record);
    EditConfig(t.context, record);
    const std::string shown = c.shown;
    EXPECT_EQ(shown, platform::RowText(t.screen(), c.row).substr(13, shown.size()));
  }
}

// Walking through the form without typing must be harmless, even though every field is left and
// read back.
TEST(ConfigScreen, NothingEditedChangesNoByte) {
  for (bool editable : {true, false}) {
    TestConsole t;
    // With eight fields, seven tabs reach the last and the eighth stays there; the ups return in
    // the same way. Enter at the end does nothing.
    t.Type(Repeat("\t", 8) + Repeat(std::string(kUp), 8) + "\r");
    ConfigRecord record = SampleRecord();
    record.bytes()[config_offset::SiteEditable] = editable ? 1 : 0;
    // Bytes after the texts must survive a field that was left as it was.
    record.bytes()[config_offset::LogPath + 30] = 0xEE;
    const ConfigRecord before = record;
    EditConfig(t.context, record);
    EXPECT_EQ(before.bytes(), record.bytes());
  }
}

// A new record holds site 0, which lies outside 1..80, so the read-back turns it into 1 even
// though the operator typed nothing.
TEST(ConfigScreen, ANewRecordShowsSiteZeroAndReadsBackSiteOne) {
  TestConsole t;
  ConfigRecord record = ConfigRecord::Defaults("abcd");
  common::OffScreenImage image;
  DrawConfigScreen(t.console, image, SampleBanner(), record);
  EXPECT_EQ("Site Number: 0", platform::RowText(t.screen(), 12).substr(13, 14));
  const ConfigRecord before = record;
  // No keys are queued, so Esc ends the form at once and any change comes from leaving the first
  // field or from the read-back.
  EditConfig(t.context, record);
  EXPECT_EQ(1, record.SiteNumber());
  // Everything else, the code-0 expert mode and delete flag included, stays.
  record.SetSiteNumber(0);
  // With the site put back to 0, the remaining bytes can be compared in one step. Expert mode and
  // delete flag hold code 0, which makes a text of one character, not an empty one, and is stored
  // back as 0.
  EXPECT_EQ(before.bytes(), record.bytes());
}

}  // namespace
}  // namespace talvcfg
