// The headless back end, for cron, pipes and tests: no control codes; keys from standard input
// as the bytes a terminal sends (Esc once it runs out); the final screen printed as UTF-8 text.
#pragma once

#include "platform/display.h"
#include "platform/key_reader.h"

namespace platform {

class HeadlessDisplay : public Display {
 public:
  explicit HeadlessDisplay(int escape_delay_ms);
  void Show(const ScreenImage&, const CursorState&) override {}
  Key ReadKey() override;
  void Finish(const ScreenImage& screen, const CursorState& cursor) override;

 private:
  KeyReader keys_;
};

}  // namespace platform
