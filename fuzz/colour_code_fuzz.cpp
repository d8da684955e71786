// Colour-coded text from outside, as "setup<PART>text": the first bytes of the setup pick the
// output window, cursor and text attribute, then the text is written. The attribute must be
// back to its entry value afterwards, and the screen memory is touched only through the console.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/screen.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<fuzzing::Bytes> parts = fuzzing::SplitParts({data, size});
  const fuzzing::Bytes& setup = parts[0];
  const fuzzing::Bytes& text = parts.size() > 1 ? parts[1] : parts[0];
  const auto at = [&setup](std::size_t i, int fallback) {
    return i < setup.size() ? static_cast<int>(setup[i]) : fallback;
  };
  platform::testing::MemoryDisplay display;
  platform::Console console(display);
  if (parts.size() > 1) {
    console.SetWindow(at(0, 1) % 82, at(1, 1) % 27, at(2, 80) % 82, at(3, 25) % 27);
    console.GotoXY(at(4, 1) % 82, at(5, 1) % 27);
    console.SetTextAttr(static_cast<std::uint8_t>(at(6, 7)));
  }
  const std::uint8_t entry = console.text_attr();
  common::WriteColourCoded(
      console, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  fuzzing::Require(console.text_attr() == entry, "the attribute is back to its entry value");
  return 0;
}
