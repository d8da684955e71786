// The headless back end, for cron, pipes and tests: no control codes; keys from standard input
// as the bytes a terminal sends (Esc once it runs out); the final screen printed as UTF-8 text,
// or the screen a program that gives the screen back kept before it did.
#pragma once

#include <optional>

#include "platform/display.h"
#include "platform/key_reader.h"

namespace platform {

class HeadlessDisplay : public Display {
 public:
  explicit HeadlessDisplay(int escape_delay_ms);
  void Show(const ScreenImage&, const CursorState&) override {}
  Key ReadKey() override;
  void Finish(const ScreenImage& screen, const CursorState& cursor) override;
  void KeepScreenAfterEnd(const ScreenImage& screen) override { kept_ = screen; }

 private:
  KeyReader keys_;
  std::optional<ScreenImage> kept_;
};

}  // namespace platform
