// A console back end for tests: a queue of keys (Esc once it runs out) and the last image shown.
#pragma once

#include <deque>
#include <string_view>

#include "platform/display.h"

namespace platform::testing {

class MemoryDisplay : public Display {
 public:
  void PushKey(Key key) { keys_.push_back(key); }
  // Terminal bytes as a user types them ("abc\t\x1bOQ\x1b"), decoded by the key decoder.
  void PushTyped(std::string_view bytes);

  void Show(const ScreenImage& screen, const CursorState& cursor) override;
  Key ReadKey() override;
  void Finish(const ScreenImage& screen, const CursorState& cursor) override;

  const ScreenImage& shown() const { return shown_; }
  const CursorState& shown_cursor() const { return cursor_; }
  int keys_read() const { return keys_read_; }
  bool finished() const { return finished_; }
  std::size_t keys_left() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
  ScreenImage shown_{};
  CursorState cursor_;
  int keys_read_ = 0;
  bool finished_ = false;
};

}  // namespace platform::testing
