// The headless back end.
#include "platform/headless_display.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/screen_text.h"

namespace platform {

// Takes keys from standard input and, at the end, writes one screen to standard output, preferring
// the one in kept_.
HeadlessDisplay::HeadlessDisplay(int escape_delay_ms) : keys_(STDIN_FILENO, escape_delay_ms) {}

Key HeadlessDisplay::ReadKey() { return keys_.Next(); }

void HeadlessDisplay::Finish(const ScreenImage& screen, const CursorState&) {
  const std::string text = ScreenAsText(kept_ ? *kept_ : screen);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A pipe may take only part of the text; the next write goes on from there.
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace platform
