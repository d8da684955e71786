// The shared start-up every program runs first, and the state it leaves for the whole run.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

#include "common/random.h"
#include "platform/program_main.h"
#include "platform/system.h"

namespace common {

struct SharedState {
  Random random;
  std::bitset<256> accepted_chars;  // characters the line editor inserts
  std::bitset<256> exit_keys;       // scan codes that end an edit
  std::string default_ident;        // the identification word, scrambled afresh each run
  bool day_first = false;           // the date-order switch
};

// In this order: seed from the time of day, accepted 32..255, no exit keys, the default
// identification string, day first on.
SharedState SharedStartup(platform::System& system);

// The --version line of a program of this build: "talvorn 1.00, built 01-12-2026" (day first).
std::string VersionLine(std::string_view program);

// What a program of this build says for --help and --version: its name, its help text as
// printed and its VersionLine. The program adds its options and modes to what this gives.
platform::ProgramInfo ProgramHelp(std::string_view program, std::string_view help);

}  // namespace common
