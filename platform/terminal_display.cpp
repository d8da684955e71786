// The terminal back end. Writes go straight to the descriptor in one piece per frame; the
// terminal settings and the bytes that undo this program's changes are armed before the first
// change, so a signal or std::terminate restores them too.
#include "platform/terminal_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"
#include "platform/terminal_restore.h"

namespace platform {
namespace {

constexpr const char* kGiveBack = "\x1b[0m\x1b[?25h\x1b[0 q";

std::string MoveTo(int row) { return "\x1b[" + std::to_string(row) + ";1H"; }

// The last screen row that shows anything (a character, or a coloured background), or the
// cursor's row when that is lower.
int LastUsedRow(const ScreenImage& screen, const CursorState& cursor) {
  for (int y = kScreenRows; y > cursor.y; --y) {
    for (int x = 1; x <= kScreenColumns; ++x) {
      const std::size_t at = static_cast<std::size_t>((y - 1) * kScreenColumns + (x - 1)) * 2;
      if ((screen[at] != ' ' && screen[at] != 0) || (screen[at + 1] & 0x70) != 0) return y;
    }
  }
  return cursor.y;
}

}  // namespace

TerminalDisplay::TerminalDisplay(bool interactive, int escape_delay_ms)
    : interactive_(interactive), keys_(STDIN_FILENO, escape_delay_ms, /*alt_prefix=*/true) {
  have_settings_ = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0;
  const int rows = std::min(Size().rows, kScreenRows);
  // Batch: afterwards the shell's prompt goes below the last row shown.
  const std::string give_back =
      interactive_ ? std::string(kGiveBack) + "\x1b[?1049l" : kGiveBack + MoveTo(rows) + "\r\n";
  ArmTerminalRestore(give_back, STDIN_FILENO, have_settings_ ? &saved_ : nullptr);
  if (have_settings_) {
    // Raw keys, no echo; Ctrl-C still interrupts and Ctrl-Z still stops (and the handlers give
    // the terminal back).
    raw_ = saved_;
    raw_.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw_.c_cflag |= CS8;
    raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
  }
  Take();
}

void TerminalDisplay::Take() {
  if (have_settings_) ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_);
  if (interactive_) {
    Send("\x1b[?1049h");
  } else {
    // What the terminal showed scrolls up into its history instead of being painted over.
    Send(std::string(static_cast<std::size_t>(Size().rows), '\n'));
  }
  writer_.Invalidate();
}

TerminalDisplay::~TerminalDisplay() {
  if (!finished_) RestoreTerminalNow();
}

TerminalSize TerminalDisplay::Size() const {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    return TerminalSize{};
  }
  return TerminalSize{ws.ws_row, ws.ws_col};
}

void TerminalDisplay::Send(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal went away; there is no one left to show it to
    done += static_cast<std::size_t>(n);
  }
}

void TerminalDisplay::Show(const ScreenImage& screen, const CursorState& cursor) {
  // Back from a stop (Ctrl-Z, then fg): the shell had the terminal meanwhile.
  if (TakeContinued()) Take();
  last_ = screen;
  last_cursor_ = cursor;
  std::string frame;
  writer_.Frame(screen, cursor, Size(), frame);
  Send(frame);
}

Key TerminalDisplay::ReadKey() {
  return keys_.Next([this] {
    const bool continued = TakeContinued();
    const bool resized = TakeResize();
    if (continued) Take();
    if (continued || resized) {
      writer_.Invalidate();
      Show(last_, last_cursor_);
    }
  });
}

void TerminalDisplay::Finish(const ScreenImage& screen, const CursorState& cursor) {
  Show(screen, cursor);
  if (!interactive_) {
    // The shell goes on below what the final screen shows, as the DOS prompt followed the
    // program's last line, so the screen stays in view.
    const int row = std::clamp(LastUsedRow(screen, cursor) - writer_.FirstRowShown() + 1, 1,
                               writer_.RowsShown());
    Send(std::string(kGiveBack) + MoveTo(row) + "\r\n");
    ArmTerminalRestore({}, STDIN_FILENO, have_settings_ ? &saved_ : nullptr);
  }
  RestoreTerminalNow();
  finished_ = true;
  if (interactive_ && !after_end_.empty()) Send(Cp437TextToUtf8(after_end_) + "\r\n");
}

}  // namespace platform
