// The terminal back end: raw keyboard through termios, the screen memory drawn by the ANSI
// writer in the top-left 80 x 25 of the terminal. A batch program draws on the normal screen and
// leaves its last frame there; an interactive one uses the alternate screen and gives back
// everything it changed when it ends, whichever way it ends.
#pragma once

#include <termios.h>

#include <string>

#include "platform/ansi_writer.h"
#include "platform/display.h"
#include "platform/key_reader.h"

namespace platform {

class TerminalDisplay : public Display {
 public:
  TerminalDisplay(bool interactive, int escape_delay_ms);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void Show(const ScreenImage& screen, const CursorState& cursor) override;
  Key ReadKey() override;
  void Finish(const ScreenImage& screen, const CursorState& cursor) override;
  void KeepAfterEnd(std::string_view line) override { after_end_ = line; }

 private:
  void Send(const std::string& bytes);
  TerminalSize Size() const;
  // Raw keys and, when interactive, the alternate screen; the next frame repaints everything.
  void Take();

  bool interactive_;
  AnsiWriter writer_;
  KeyReader keys_;
  termios saved_{};
  termios raw_{};
  bool have_settings_ = false;
  bool finished_ = false;
  std::string after_end_;  // written on the normal screen once the alternate one is left
  ScreenImage last_{};
  CursorState last_cursor_;
};

}  // namespace platform
