// Showing a refusal's screen line.
#include "common/refusal.h"

#include "common/screen.h"

namespace common {

void Refusal::Show(platform::Console& console) const {
  if (plain) {
    console.WriteLine(line);
  } else {
    ErrorLine(console, line);
  }
}

}  // namespace common
