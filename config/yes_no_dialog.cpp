// The Yes/No dialog drawn with the screen toolkit over a two-line choice list.
#include "config/yes_no_dialog.h"

#include <string>

#include "common/colours_and_glyphs.h"
#include "common/screen.h"
#include "config/choice_list.h"

namespace talvcfg {

namespace {
using common::kBlack;
using common::kBoxHorizontal;
using common::kLightRed;
using common::kRed;
using common::kWhite;
using common::kYellow;
constexpr std::uint8_t kWhiteOnBlue = common::TextAttr(kWhite, common::kBlue);
constexpr std::uint8_t kWhiteOnRed = common::TextAttr(kWhite, kRed);
}  // namespace

bool AskYesNo(platform::Console& console, common::OffScreenImage& image,
              std::string_view question) {
  bool answer = true;
  common::SaveScreen(console, image.image());
  const common::WindowState state = common::SaveWindowState(console);
  // The coordinates below are those of the whole screen, so the caller's window is opened out
  // first. Its state has to be saved before this line changes it.
  console.SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
  // An 18-character question gives (38 - 18) / 2 = 10, so it starts at column 30.
  const int c = common::CentredOffset(question.size(), 38);

  common::FramedBox(console, 20, 5, 60, 10, kLightRed, kRed, /*margin=*/true, /*shadow=*/false);
  ChoiceList list;
  // Y and N answer at once, beside the bar.
  list.AddChoice({21, 8, 59, kWhiteOnBlue, kWhiteOnRed, 'Y'}, AutoIndex);
  list.AddChoice({21, 9, 59, kWhiteOnBlue, kWhiteOnRed, 'N'}, AutoIndex);

  console.TextBackground(kRed);
  console.TextColor(kYellow);
  console.GotoXY(20 + c, 6);
  console.Write(question);
  console.TextColor(kWhite);
  console.GotoXY(37, 8);
  console.Write("Yes");
  console.GotoXY(37, 9);
  console.Write("No");
  console.TextColor(kBlack);
  console.GotoXY(21, 7);
  console.Write(common::GlyphRun(kBoxHorizontal, 39));

  list.RunChoice(console);
  if (list.Selected() == 2 || list.Cancelled()) answer = false;

  // The answer is already held in a local variable, so the screen, window and colours can go back
  // before it is returned.
  common::RestoreScreen(console, image.image());
  common::RestoreWindowState(console, state);
  return answer;
}

}  // namespace talvcfg
