// The Windows console back end. What is given back (modes, code pages, text attribute, cursor,
// the bytes that leave the alternate screen) is saved before the first change in fixed storage,
// so a console control event, an unhandled exception, std::terminate and exit restore it too.
#include "platform/windows/console_display.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/console_keys.h"
#include "platform/cp437.h"

namespace platform {
namespace {

constexpr const char* kGiveBack = "\x1b[0m\x1b[?25h\x1b[0 q";
constexpr UINT kUtf8 = 65001;

// What the console had before the program changed it.
struct SavedConsole {
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE in = INVALID_HANDLE_VALUE;
  DWORD out_mode = 0;
  DWORD in_mode = 0;
  bool have_in_mode = false;
  UINT output_cp = 0;
  UINT input_cp = 0;
  WORD attributes = 0x07;
  CONSOLE_CURSOR_INFO cursor{};
  char bytes[128] = {};
  std::size_t length = 0;
};
SavedConsole saved;
std::atomic<bool> armed{false};
std::terminate_handler previous_terminate = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

void RestoreConsoleNow() {
  if (!armed.exchange(false)) return;
  DWORD written = 0;
  if (saved.length > 0) {
    WriteFile(saved.out, saved.bytes, static_cast<DWORD>(saved.length), &written, nullptr);
  }
  SetConsoleMode(saved.out, saved.out_mode);
  if (saved.have_in_mode) SetConsoleMode(saved.in, saved.in_mode);
  SetConsoleOutputCP(saved.output_cp);
  SetConsoleCP(saved.input_cp);
  SetConsoleTextAttribute(saved.out, saved.attributes);
  SetConsoleCursorInfo(saved.out, &saved.cursor);
}

void SetGiveBackBytes(std::string_view bytes) {
  saved.length = std::min(bytes.size(), sizeof saved.bytes);
  std::memcpy(saved.bytes, bytes.data(), saved.length);
}

// Ctrl-C, Ctrl-Break, a closed console window, a log-off or a shutdown: the console is given
// back, then the event takes its ordinary course (the next handler, or the end of the process).
// A program that ignores SIGINT (TALVORN's run) has the runtime's own handler before this one,
// which keeps the event from reaching here.
BOOL WINAPI OnControlEvent(DWORD) {
  RestoreConsoleNow();
  return FALSE;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  RestoreConsoleNow();
  return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void OnTerminate() {
  RestoreConsoleNow();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void ArmConsoleRestore() {
  armed = true;
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  previous_filter = SetUnhandledExceptionFilter(OnUnhandledException);
  previous_terminate = std::set_terminate(OnTerminate);
  std::atexit(RestoreConsoleNow);
}

std::string MoveTo(int row) { return "\x1b[" + std::to_string(row) + ";1H"; }

// The last screen row that shows anything, or the cursor's row when that is lower.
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

bool ConsoleDisplay::Available() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out == INVALID_HANDLE_VALUE || out == nullptr || !GetConsoleMode(out, &mode)) return false;
  // Asking for virtual-terminal output is the test: consoles before Windows 10 refuse it.
  if (!SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  SetConsoleMode(out, mode);
  return true;
}

ConsoleDisplay::ConsoleDisplay(bool interactive)
    : interactive_(interactive),
      out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      in_(GetStdHandle(STD_INPUT_HANDLE)) {
  saved.out = out_;
  saved.in = in_;
  GetConsoleMode(out_, &saved.out_mode);
  saved.have_in_mode = GetConsoleMode(in_, &saved.in_mode) != 0;
  saved.output_cp = GetConsoleOutputCP();
  saved.input_cp = GetConsoleCP();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(out_, &info)) saved.attributes = info.wAttributes;
  GetConsoleCursorInfo(out_, &saved.cursor);
  const int rows = std::min(Size().rows, kScreenRows);
  SetGiveBackBytes(interactive_ ? std::string(kGiveBack) + "\x1b[?1049l"
                                : kGiveBack + MoveTo(rows) + "\r\n");
  ArmConsoleRestore();
  SetConsoleMode(out_, saved.out_mode | ENABLE_PROCESSED_OUTPUT |
                           ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
  // Whole key events, no echo, no line editing, no mouse selection; Ctrl-C stays a control
  // event, as it stays a signal on a terminal.
  if (saved.have_in_mode) {
    SetConsoleMode(in_, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  }
  SetConsoleOutputCP(kUtf8);
  if (interactive_) {
    Send("\x1b[?1049h");
  } else {
    // What the console showed scrolls up instead of being painted over.
    Send(std::string(static_cast<std::size_t>(Size().rows), '\n'));
  }
  writer_.Invalidate();
}

ConsoleDisplay::~ConsoleDisplay() {
  if (!finished_) RestoreConsoleNow();
}

TerminalSize ConsoleDisplay::Size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out_, &info)) return TerminalSize{};
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || columns <= 0) return TerminalSize{};
  return TerminalSize{rows, columns};
}

void ConsoleDisplay::Send(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    DWORD written = 0;
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
    if (!WriteFile(out_, bytes.data() + done, part, &written, nullptr) || written == 0) return;
    done += written;
  }
}

void ConsoleDisplay::Show(const ScreenImage& screen, const CursorState& cursor) {
  last_ = screen;
  last_cursor_ = cursor;
  std::string frame;
  writer_.Frame(screen, cursor, Size(), frame);
  Send(frame);
}

Key ConsoleDisplay::ReadKey() {
  if (repeats_left_ > 0) {
    --repeats_left_;
    return repeated_;
  }
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(in_, &record, 1, &read)) return PlainKey(key::kEsc);  // no input
    if (read == 0) continue;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      writer_.Invalidate();
      Show(last_, last_cursor_);
      continue;
    }
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    const std::optional<Key> key = DecodeConsoleKey(
        ConsoleKeyEvent{k.bKeyDown != 0, k.wVirtualKeyCode,
                        static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState});
    if (!key) continue;
    if (k.wRepeatCount > 1) {
      repeated_ = *key;
      repeats_left_ = k.wRepeatCount - 1;
    }
    return *key;
  }
}

void ConsoleDisplay::Finish(const ScreenImage& screen, const CursorState& cursor) {
  Show(screen, cursor);
  if (!interactive_) {
    // The prompt goes on below what the final screen shows, so the screen stays in view.
    const int row = std::clamp(LastUsedRow(screen, cursor) - writer_.FirstRowShown() + 1, 1,
                               writer_.RowsShown());
    Send(std::string(kGiveBack) + MoveTo(row) + "\r\n");
    SetGiveBackBytes({});
  }
  RestoreConsoleNow();
  finished_ = true;
  if (interactive_ && !after_end_.empty()) {
    // The console's code page is its own again: the line goes out as UTF-16.
    const std::string utf8 = Cp437TextToUtf8(after_end_) + "\r\n";
    const int wide =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), wide);
    DWORD written = 0;
    WriteConsoleW(out_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

}  // namespace platform
