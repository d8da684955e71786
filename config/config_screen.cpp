// Drawing the configuration screen, the form's fields and their read-back into the record.
#include "config/config_screen.h"

#include <algorithm>
#include <string>

#include "common/codec.h"
#include "common/colours_and_glyphs.h"
#include "common/screen.h"
#include "common/short_string.h"
#include "common/textfields.h"
#include "config/attribute_popup.h"
#include "platform/keys.h"

namespace talvcfg {

namespace {

using common::kBlack;
using common::kBlue;
using common::kFullBlock;
using common::kLightGrey;
using common::kLightShade;
using common::kWhite;
// Draws the configuration screen, lets a form edit the values in place and copies the result back
// into the record. DrawConfigScreen paints labels and values, ConfigFields lays input fields over
// those values, and ConfigForm reacts when a field is left or F2 is pressed. ByteFromText and
// SiteFromText serve both the redraw of a left field and ReadBackFields, so screen and record
// agree. The fields reach the record only after the form has run, while the attribute pop-up works
// on the record during the run.
constexpr int kLabelColumn = 14;
constexpr int kProtocolColumn = 44;
// The hint's "F2 " in yellow, then back to the colour it was written in.
constexpr std::string_view kHint =
    "\x03"
    "14F2 \x03-1- Attributes";

// The counter is an int because a byte counter could never pass an upper bound of 255 and the loop
// would not end.
std::bitset<256> CharRange(std::uint8_t from, std::uint8_t to) {
  std::bitset<256> set;
  for (int c = from; c <= to; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

const std::bitset<256> kDigits = CharRange('0', '9');
// Small letters are let in here and in the protocol set because ReadBackFields upper-cases the
// character before storing it.
const std::bitset<256> kYesNo =
    CharRange('Y', 'Y') | CharRange('N', 'N') | CharRange('y', 'y') | CharRange('n', 'n');
const std::bitset<256> kProtocolLetters =
    CharRange('0', '9') | CharRange('A', 'Z') | CharRange('a', 'z');

std::string CharText(std::uint8_t c) { return std::string(1, static_cast<char>(c)); }

void WriteAt(platform::Console& console, int x, int y, std::string_view text) {
  console.GotoXY(x, y);
  console.Write(text);
}

// Three digits reach 999 while the field is one byte: anything above 255 stores 255.
std::uint8_t ByteFromText(std::string_view text) {
  return static_cast<std::uint8_t>(std::clamp(common::ReadDecimal(text), 0, 255));
}

// The site picks the password addend, so only sites of the table are stored: others store 1.
std::int16_t SiteFromText(std::string_view text) {
  const std::int32_t site = common::ReadDecimal(text);
  return static_cast<std::int16_t>(site < 1 || site > 80 ? 1 : site);
}

// Width is one cell more than MaxLength, the same span that AfterField blanks before it rewrites a
// number.
FieldItem Field(ConfigFieldId id, std::string text, int column, int row, int max_length,
                const std::bitset<256>& allowed) {
  FieldItem item;
  item.Id = id;
  item.Text = std::move(text);
  item.Column = static_cast<std::uint8_t>(column);
  item.Row = static_cast<std::uint8_t>(row);
  item.MaxLength = static_cast<std::uint8_t>(max_length);
  item.Width = static_cast<std::uint8_t>(max_length + 1);
  item.Allowed = allowed;
  return item;
}

// The text of a number field as the number it stores; other fields' texts as they stand.
std::string StoredText(const FieldItem& field) {
  // The conversions must be the ones ReadBackFields uses; with others the operator would see one
  // number and save another.
  switch (field.Id) {
    case BasicSecurityField:
    case PageLengthField:
      return std::to_string(ByteFromText(field.Text));
    case SiteNumberField:
      return std::to_string(SiteFromText(field.Text));
    default:
      return field.Text;
  }
}

}  // namespace

void DrawConfigScreen(platform::Console& console, common::OffScreenImage& image,
                      const common::Banner& banner, const ConfigRecord& record) {
  console.TextColor(kLightGrey);
  // The image takes its attributes from the console's current colours, so the colours have to be
  // set before each write into it.
  image.Clear(console.text_attr());
  image.WriteText(1, 1, common::GlyphRun(kFullBlock, 80), console.text_attr());
  console.TextBackground(kBlack);
  console.TextColor(kBlue);
  image.WriteText(1, 25, common::GlyphRun(kLightShade, 80), console.text_attr());
  // The image goes onto the console first; everything below is written straight to the console on
  // top of it.
  common::RestoreScreen(console, image.image());
  // 23 * 80 cells starting at row 2 fill rows 2 to 24, still in blue on black. The version line
  // then goes over row 24.
  WriteAt(console, 1, 2, common::GlyphRun(kLightShade, 23 * 80));

  console.TextColor(kBlack);
  console.TextBackground(kLightGrey);
  WriteAt(console, 26, 1, "TALVORN Configuration program");
  const std::string version = " Version: " + banner.version +
                              " - Last Compiled: " + common::UnscrambleText(banner.build_date) +
                              " ";
  WriteAt(console, common::CentredOffset(version.size(), platform::kScreenColumns), 24, version);
  const std::string third = " " + common::UnscrambleText(banner.third_line) + " ";
  WriteAt(console, common::CentredOffset(third.size(), platform::kScreenColumns), 25, third);

  common::FramedBox(console, 8, 5, 75, 20, kWhite, kLightGrey, /*margin=*/false, /*shadow=*/true);
  console.TextColor(kBlack);
  // Each value starts where its label ends, and ConfigFields repeats that column by hand: 14 plus
  // the 10 characters of "Log Path: " gives 24. A changed label needs its field's column changed
  // too.
  WriteAt(console, kLabelColumn, 6, "Log Path: " + record.LogPath());
  WriteAt(console, kLabelColumn, 8, "KOVA Database: " + record.KovaPath());
  WriteAt(console, kLabelColumn, 10, "Basic Security: " + std::to_string(record.BasicSecurity()));
  // Drawn even when the site number is not editable; it is then shown without a field over it.
  WriteAt(console, kLabelColumn, 12, "Site Number: " + std::to_string(record.SiteNumber()));
  WriteAt(console, kLabelColumn, 16, "Page Length   : " + std::to_string(record.PageLength()));
  WriteAt(console, kLabelColumn, 17, "Expert Mode   : " + CharText(record.ExpertMode()));
  WriteAt(console, kLabelColumn, 18, "Delete Flag   : " + CharText(record.DeleteFlag()));
  WriteAt(console, kProtocolColumn, 17, "Protocol      : " + CharText(record.Protocol()));
  console.GotoXY(33, 14);
  common::WriteColourCoded(console, kHint);
}

std::vector<FieldItem> ConfigFields(const ConfigRecord& record) {
  std::vector<FieldItem> fields;
  fields.push_back(Field(LogPathField, record.LogPath(), 24, 6, kPathCapacity, {}));
  fields.push_back(Field(KovaPathField, record.KovaPath(), 29, 8, kPathCapacity, {}));
  fields.push_back(
      Field(BasicSecurityField, std::to_string(record.BasicSecurity()), 30, 10, 3, kDigits));
  // Without this field, Tab goes from Basic Security straight to Page Length.
  if (record.SiteEditable()) {
    fields.push_back(
        Field(SiteNumberField, std::to_string(record.SiteNumber()), 27, 12, 3, kDigits));
  }
  fields.push_back(Field(PageLengthField, std::to_string(record.PageLength()), 30, 16, 3, kDigits));
  fields.push_back(Field(ExpertModeField, CharText(record.ExpertMode()), 30, 17, 1, kYesNo));
  fields.push_back(Field(DeleteFlagField, CharText(record.DeleteFlag()), 30, 18, 1, kYesNo));
  fields.push_back(Field(ProtocolField, CharText(record.Protocol()), 60, 17, 1, kProtocolLetters));
  return fields;
}

// The form keeps a reference to record, which must therefore outlive it.
ConfigForm::ConfigForm(EditContext& context, ConfigRecord& record)
    : Form(context), record_(record) {
  for (const FieldItem& field : ConfigFields(record_)) {
    AddField(field);
    // Holding the initial character here gives HeldChar an answer for a field that has not been
    // left yet.
    Hold(field);
  }
  std::bitset<256> exit_keys;
  exit_keys.set(platform::key::kF1);
  exit_keys.set(platform::key::kF2);
  SetExitKeys(exit_keys);
}

std::uint8_t ConfigForm::HeldChar(ConfigFieldId id) const {
  return held_[static_cast<std::size_t>(id)];
}

void ConfigForm::Hold(const FieldItem& field) {
  // An empty text leaves the earlier character in place, which is what ReadBackFields falls back
  // on.
  if (!field.Text.empty()) held_[static_cast<std::size_t>(field.Id)] = field.Text[0];
}

void ConfigForm::OnExitKey() {
  // F1 is an exit key as well, but nothing is done for it here.
  if (context().LastExitKey == platform::key::kF2) EditAttributes(context().console, record_);
}

void ConfigForm::AfterField() {
  FieldItem& field = MutableCurrentField();
  Hold(field);
  // A number field shows the number it will store, so what the operator sees is what is saved.
  const std::string stored = StoredText(field);
  // Texts that already match are not redrawn; this covers the path and one-character fields, whose
  // stored text is the text itself.
  if (stored == field.Text) return;
  field.Text = stored;
  platform::Console& console = context().console;
  // Blanks the old digits first: "7" written over "007" would otherwise read "707". The write
  // below sets no position of its own, so it depends on where this call leaves the cursor.
  common::FillRowDirect(console, field.Column, field.Column + field.MaxLength, field.Row, ' ');
  console.Write(field.Text);
}

void ReadBackFields(const ConfigForm& form, ConfigRecord& record) {
  const auto text = [&](ConfigFieldId id) {
    FieldItem field;
    form.GetField(id, &field);
    return field.Text;
  };
  const auto one_char = [&](ConfigFieldId id) {
    const std::string t = text(id);
    return common::UpperAscii(t.empty() ? form.HeldChar(id) : static_cast<std::uint8_t>(t[0]));
  };
  record.SetLogPath(text(LogPathField));
  record.SetKovaPath(text(KovaPathField));
  record.SetBasicSecurity(ByteFromText(text(BasicSecurityField)));
  if (record.SiteEditable()) record.SetSiteNumber(SiteFromText(text(SiteNumberField)));
  record.SetPageLength(ByteFromText(text(PageLengthField)));
  record.SetExpertMode(one_char(ExpertModeField));
  record.SetDeleteFlag(one_char(DeleteFlagField));
  record.SetProtocol(one_char(ProtocolField));
}

void EditConfig(EditContext& context, ConfigRecord& record) {
  ConfigForm form(context, record);
  form.Run();
  // Flags changed in the pop-up survive this step, since ReadBackFields does not set them.
  ReadBackFields(form, record);
}

}  // namespace talvcfg
