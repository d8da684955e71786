// The date editor and its validation of the day and month pairs.
#include "config/date_editor.h"

#include <optional>
#include <string_view>

#include "common/short_string.h"
#include "platform/keys.h"

namespace talvcfg {

namespace {

namespace key = platform::key;

constexpr std::string_view kDateShape = "  -  -    ";
constexpr int kBehindLast = 11;  // the position behind the last digit

bool IsDash(int pos) { return pos == 3 || pos == 6; }

void NormaliseDate(std::string& text) {
  if (text.size() == kDateShape.size()) return;
  if (text.size() > kDateShape.size()) {
    text.resize(kDateShape.size());
  } else {
    text += kDateShape.substr(text.size());
  }
}

int Pair(const std::string& text, std::size_t from) {
  return common::ReadDecimal(std::string_view(text).substr(from, 2));
}

bool IsPossibleDate(const std::string& text, bool day_first) {
  const int first = Pair(text, 0);
  const int second = Pair(text, 3);
  const int first_limit = day_first ? 31 : 12;
  const int second_limit = day_first ? 12 : 31;
  return first <= first_limit && second <= second_limit;
}

}  // namespace

EditResult EditDate(EditContext& context, std::string& text) {
  platform::Console& console = context.console;
  NormaliseDate(text);
  const std::string entry = text;
  const int start = console.WhereX();
  const int row = console.WhereY();
  console.Write(text);
  console.WriteChar(' ');
  int pos = kBehindLast;  // 1-based; the cursor is start + pos - 1
  console.GotoXY(start + pos - 1, row);

  std::optional<EditResult> result;
  while (!result) {
    const platform::Key k = console.ReadKey();
    const bool plain = !k.extended;
    if (plain && k.code >= '0' && k.code <= '9') {
      if (pos < kBehindLast) {
        text[static_cast<std::size_t>(pos - 1)] = static_cast<char>(k.code);
        console.WriteChar(k.code);
        if (IsDash(++pos)) {
          console.WriteChar('-');
          ++pos;
        }
      }
    } else if ((plain && k.code == key::kBackspace) || (!plain && k.code == key::kLeft)) {
      if (pos > 1 && IsDash(--pos)) --pos;
    } else if (!plain && k.code == key::kRight) {
      if (pos < kBehindLast && IsDash(++pos)) ++pos;
    } else if (plain && k.code == key::kTab) {
      result = EditDown;
    } else if (plain && k.code == key::kEnter) {
      result = EditEnter;
    } else if (plain && k.code == key::kEsc) {
      result = EditEscape;
    } else if (!plain && k.code == key::kUp) {
      result = EditUp;
    } else if (!plain && k.code == key::kDown) {
      result = EditDown;
    } else if (!plain && context.shared.exit_keys.test(k.code)) {
      context.LastExitKey = k.code;
      result = EditExitKey;
    }
    console.GotoXY(start + pos - 1, row);
  }

  if (!IsPossibleDate(text, context.shared.day_first)) text = entry;
  return *result;
}

}  // namespace talvcfg
