// The form engine: fields, moving between them, the overridable operations and the sets it
// installs and puts back.
#include "config/form.h"

#include <gtest/gtest.h>

#include <bitset>
#include <initializer_list>
#include <vector>

#include "config/testing/test_console.h"

namespace talvcfg {
namespace {

using namespace testing;

// Records the field each edit starts in and what the operations saw.
class RecordingForm : public Form {
 public:
  using Form::Form;
  // One entry for each pass of the run, so a field that is entered again without a move appears
  // twice in a row.
  std::vector<int> visited;
  std::vector<int> exit_keys_seen;
  int enters = 0;
  int stop_after = 0;  // > 0: set Done after this many field edits

 protected:
  void BeforeField() override { visited.push_back(CurrentField().Id); }
  void AfterField() override {
    // BeforeField has already counted the edit that is ending, so stop_after = 2 stops at the end
    // of the second edit, not before it.
    if (stop_after > 0 && static_cast<int>(visited.size()) == stop_after) Stop();
  }
  // The code is stored before the edit returns, so it already belongs to this exit key.
  void OnExitKey() override { exit_keys_seen.push_back(context().LastExitKey); }
  void OnEnter() override { ++enters; }
};

std::bitset<256> ScanCodes(std::initializer_list<int> codes) {
  std::bitset<256> set;
  // A code outside 0 to 255 makes set throw instead of being dropped.
  for (int code : codes) set.set(static_cast<std::size_t>(code));
  return set;
}

FieldItem Line(int id, const char* text, int column, int row, int max_length) {
  FieldItem item;
  item.Id = id;
  item.Text = text;
  item.Column = static_cast<std::uint8_t>(column);
  item.Row = static_cast<std::uint8_t>(row);
  item.MaxLength = static_cast<std::uint8_t>(max_length);
  // One cell more than the text can fill, for the cursor behind a full text: 5 characters take 6
  // cells.
  item.Width = static_cast<std::uint8_t>(max_length + 1);
  return item;
}

struct FormFixture {
  explicit FormFixture(std::string_view keys) : form(t.context) {
    t.Type(keys);
    form.AddField(Line(1, "one", 10, 2, 5));
    form.AddField(Line(2, "two", 10, 3, 5));
    form.AddField(Line(3, "three", 10, 4, 6));
  }
  std::string Text(int id) {
    FieldItem item;
    EXPECT_TRUE(form.GetField(id, &item));
    return item.Text;
  }
  // Declared before form, because members are built in this order and form keeps a reference to
  // t's context.
  TestConsole t;
  RecordingForm form;
};

TEST(Form, UpAtTheFirstAndDownAtTheLastReenterTheSameField) {
  const std::string keys =
      std::string(kUp) + "\t" + std::string(kDown) + "\t" + std::string(kDown) + std::string(kUp);
  FormFixture f(keys);
  f.form.Run();
  // Up stays in 1, Tab and Down go to 2 and 3, the next Tab and Down stay in 3, and Up returns to
  // 2, where the seventh edit ends the run.
  EXPECT_EQ((std::vector<int>{1, 1, 2, 3, 3, 3, 2}), f.form.visited);
}

TEST(Form, EnterAndExitKeysEditTheSameFieldAgain) {
  FormFixture f("\r" + std::string(kF2) + std::string(kF1) + "x");
  f.form.SetExitKeys(ScanCodes({60}));
  f.form.SetEnterHook(true);
  f.form.Run();
  EXPECT_EQ((std::vector<int>{1, 1, 1}), f.form.visited);
  EXPECT_EQ((std::vector<int>{60}), f.form.exit_keys_seen);  // F1 is no exit key here
  EXPECT_EQ(1, f.form.enters);
  // Enter ends the first edit and F2 the second; in the third F1 is ignored and x is inserted
  // behind "one".
  EXPECT_EQ("onex", f.Text(1));
}

TEST(Form, EnterCallsOnEnterOnlyWithTheHook) {
  FormFixture f("\r\r");
  f.form.Run();
  EXPECT_EQ(0, f.form.enters);
}

TEST(Form, EditedTextsAreReadBackById) {
  FormFixture f("1\t" + std::string(kBackspace) + "\t" + std::string(kHome) + "x");
  f.form.Run();
  EXPECT_EQ("one1", f.Text(1));
  EXPECT_EQ("tw", f.Text(2));
  // Five letters and the x fill this field's MaxLength of 6 exactly; with 5 the x would be
  // refused.
  EXPECT_EQ("xthree", f.Text(3));
  FieldItem untouched;
  untouched.Text = "kept";
  EXPECT_FALSE(f.form.GetField(4, &untouched));
  EXPECT_FALSE(f.form.GetField(0, &untouched));
  EXPECT_EQ("kept", untouched.Text);
}

TEST(Form, GetFieldLeavesCurrentWhereItWas) {
  FormFixture f("\t\t");
  // The two Tabs bring the third edit into field 3, and the run stops there.
  f.form.stop_after = 3;
  f.form.Run();
  ASSERT_EQ(3, f.form.CurrentField().Id);
  FieldItem item;
  EXPECT_TRUE(f.form.GetField(1, &item));
  EXPECT_EQ(3, f.form.CurrentField().Id);
}

TEST(Form, DoneEndsTheRun) {
  FormFixture f("\t\t\t\t");
  f.form.stop_after = 2;
  f.form.Run();
  // The second Tab still moves the selection to field 3, since Move runs before the stop is looked
  // at, but field 3 is never edited.
  EXPECT_EQ((std::vector<int>{1, 2}), f.form.visited);
}

TEST(Form, OwnAllowedSetHoldsForItsFieldOnlyAndTheSetsComeBack) {
  FormFixture f("a1\tb2");
  FieldItem digits = Line(1, "", 10, 5, 5);
  for (char c = '0'; c <= '9'; ++c) digits.Allowed.set(static_cast<unsigned char>(c));
  // A separate form on the fixture's console; it takes the queued keys because the fixture's own
  // form is never run.
  Form form(f.t.context);
  form.AddField(digits);
  form.AddField(Line(2, "", 10, 6, 5));
  form.SetExitKeys(ScanCodes({59}));
  const auto accepted = f.t.shared.accepted_chars;
  form.Run();
  FieldItem item;
  form.GetField(1, &item);
  // The first field refuses the a and takes the 1; after the Tab the second field, whose Allowed
  // is empty, takes b by the shared set.
  EXPECT_EQ("1", item.Text);
  form.GetField(2, &item);
  EXPECT_EQ("b2", item.Text);
  EXPECT_EQ(accepted, f.t.shared.accepted_chars);
  // The form holds its exit keys itself, so scan code 59 must not turn up in the shared set.
  EXPECT_TRUE(f.t.shared.exit_keys.none());
}

TEST(Form, MovingAwayRecoloursTheFieldAndEscKeepsTheFieldColour) {
  FormFixture f("\t");
  f.t.console.SetTextAttr(0x70);
  f.form.Run();
  // Field 1 starts at column 10 and is 6 wide, so its last cell is 15. It was left by Tab and has
  // the colour that was set before the run.
  for (int x = 10; x <= 15; ++x) EXPECT_EQ(0x70, platform::AttrAt(f.t.screen(), x, 2)) << x;
  // Esc moves nothing, so field 2 is not recoloured and keeps 32, black on green.
  for (int x = 10; x <= 15; ++x) EXPECT_EQ(32, platform::AttrAt(f.t.screen(), x, 3)) << x;
  EXPECT_EQ(0x70, f.t.console.text_attr());
  EXPECT_EQ(0, f.t.console.cursor().shape_start);  // hidden between edits
}

TEST(Form, DateFieldUsesTheDateEditor) {
  TestConsole t;
  // 25 passes as the first pair only while the day comes first; as a month it would bring
  // "01-02-1999" back.
  t.Type(Repeat(kLeft, 8) + "2512");
  Form form(t.context);
  FieldItem date = Line(1, "01-02-1999", 10, 2, 10);
  date.IsDate = true;
  form.AddField(date);
  form.Run();
  FieldItem item;
  form.GetField(1, &item);
  EXPECT_EQ("25-12-1999", item.Text);
  EXPECT_EQ("25-12-1999", platform::RowText(t.screen(), 2).substr(9));
}

TEST(Form, AFormStartsEmptyAndTheFirstFieldAddedIsCurrent) {
  TestConsole t;
  Form form(t.context);
  EXPECT_TRUE(form.empty());
  FieldItem item;
  EXPECT_FALSE(form.GetField(1, &item));
  form.AddField(Line(1, "again", 1, 1, 5));
  form.AddField(Line(2, "more", 1, 2, 5));
  EXPECT_FALSE(form.empty());
  // The current index starts at 0 and adding a field does not change it, so the second field
  // leaves the first one current.
  EXPECT_EQ(1, form.CurrentField().Id);
}

}  // namespace
}  // namespace talvcfg
