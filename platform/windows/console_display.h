// The Windows console back end: the console in virtual-terminal mode draws what the ANSI writer
// sends (UTF-8 output code page), keys come as console input events. A batch program draws on
// the console's screen and leaves its last frame there; an interactive one uses the alternate
// screen. The console's modes, code pages, colours and cursor are given back on every way out.
#pragma once

#include <windows.h>

#include <string>

#include "platform/ansi_writer.h"
#include "platform/display.h"

namespace platform {

class ConsoleDisplay : public Display {
 public:
  // Whether standard output is a console that takes virtual-terminal output (Windows 10 and
  // later); otherwise the headless back end is used.
  static bool Available();

  explicit ConsoleDisplay(bool interactive);
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  void Show(const ScreenImage& screen, const CursorState& cursor) override;
  Key ReadKey() override;
  void Finish(const ScreenImage& screen, const CursorState& cursor) override;
  void KeepAfterEnd(std::string_view line) override { after_end_ = line; }

 private:
  void Send(const std::string& bytes);
  TerminalSize Size() const;

  bool interactive_;
  HANDLE out_;
  HANDLE in_;
  AnsiWriter writer_;
  bool finished_ = false;
  std::string after_end_;
  ScreenImage last_{};
  CursorState last_cursor_;
  Key repeated_{};  // a held key the console reported once with a repeat count
  int repeats_left_ = 0;
};

}  // namespace platform
