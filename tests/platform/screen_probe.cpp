// A small screen program for the terminal tests: a shadowed box with code-page-437 glyphs and
// colours, then every key read is listed as its PC codes until Esc. PROBE_BATCH draws on the
// normal screen as a batch program does; PROBE_FAIL ends with a run-time error after one key.
#include <cstdlib>
#include <string>

#include "common/screen.h"
#include "platform/program_main.h"
#include "platform/runtime_error.h"

namespace {

platform::RunOutcome Probe(platform::Services& services) {
  platform::Console& console = services.console;
  console.SetTextAttr(0x07);
  console.ClearScreen();
  common::FramedBox(console, 10, 2, 60, 6, 14, 1, false, true);
  console.SetTextAttr(0x1E);
  console.GotoXY(12, 3);
  console.Write("Probe \xB0\xB1\xB2\xDB \xC9\xCD\xBB \x82t\x82");
  console.GotoXY(12, 4);
  common::WriteColourCoded(console,
                           "\x03"
                           "12Red\x03-1 \x04"
                           " 2Green\x04-1 \x03"
                           "28Blink");
  console.SetTextAttr(0x07);
  console.GotoXY(1, 9);
  console.Write("Keys:");
  std::string log;
  for (;;) {
    const platform::Key key = console.ReadKey();
    if (!key.extended && key.code == platform::key::kEsc) break;
    if (std::getenv("PROBE_FAIL") != nullptr) {
      platform::ThrowRuntimeError(101, "write /probe/OUT at byte 0", "No space left on device");
    }
    log += (key.extended ? " 0 " : " ") + std::to_string(key.code);
    console.GotoXY(6, 9);
    console.Write(log);
  }
  console.GotoXY(1, 11);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  platform::ProgramInfo info;
  info.name = "screen_probe";
  info.help = "Usage: screen_probe\n";
  info.version_line = "screen_probe 1";
  info.interactive = std::getenv("PROBE_BATCH") == nullptr;
  return platform::RunProgram(argc, argv, info, Probe);
}
