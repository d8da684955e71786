// The date editor and its validation of the day and month pairs.
#include "config/date_editor.h"

#include <optional>
#include <string_view>

#include "common/short_string.h"

namespace talvcfg {

namespace {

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

// The date in its cells: the cursor is always start + pos - 1, pos 1-based.
class DateField {
 public:
  DateField(platform::Console& console, std::string& text)
      : console_(console), text_(text), start_(console.WhereX()), row_(console.WhereY()) {}

  // The text and one blank written, the cursor behind the last digit.
  void Open() {
    console_.Write(text_);
    console_.WriteChar(' ');
  }
  void PlaceCursor() { console_.GotoXY(start_ + pos_ - 1, row_); }

  // A digit overwrites and steps over a dash; moving back or on steps over it too.
  void Type(int digit) {
    if (pos_ >= kBehindLast) return;
    text_[static_cast<std::size_t>(pos_ - 1)] = static_cast<char>(digit);
    console_.WriteChar(static_cast<std::uint8_t>(digit));
    if (IsDash(++pos_)) {
      console_.WriteChar('-');
      ++pos_;
    }
  }
  void Back() {
    if (pos_ > 1 && IsDash(--pos_)) --pos_;
  }
  void Forward() {
    if (pos_ < kBehindLast && IsDash(++pos_)) ++pos_;
  }

 private:
  platform::Console& console_;
  std::string& text_;
  int start_;
  int row_;
  int pos_ = kBehindLast;
};

bool IsDigit(int code) { return code >= '0' && code <= '9'; }

}  // namespace

EditResult EditDate(EditContext& context, std::string& text, const EditKeys& keys) {
  NormaliseDate(text);
  const std::string entry = text;
  DateField field(context.console, text);
  field.Open();
  // An impossible day or month puts the date back as it was at entry.
  const auto end = [&](EditResult result) {
    field.PlaceCursor();
    if (!IsPossibleDate(text, context.shared.day_first)) text = entry;
    return result;
  };
  for (;;) {
    field.PlaceCursor();
    const int code = context.ReadKey();
    if (const std::optional<EditResult> ending = EndingKey(code)) return end(*ending);
    switch (code) {
      case key_code::kBackspace:  // erases nothing
      case key_code::kLeft:
        field.Back();
        break;
      case key_code::kRight:
        field.Forward();
        break;
      default:
        if (IsDigit(code)) {
          field.Type(code);
        } else if (keys.Exits(code)) {
          return end(context.ExitWith(code));
        }
        break;
    }
  }
}

}  // namespace talvcfg
