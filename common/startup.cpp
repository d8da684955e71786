// The shared start-up.
#include "common/startup.h"

#include "common/banner.h"
#include "common/codec.h"

namespace common {

SharedState SharedStartup(platform::System& system) {
  SharedState state;
  // The clock is read once; hundredths make runs a second apart start differently.
  const platform::DateTime now = system.Now();
  // Hundredths since midnight: 13:04:05.67 gives ((13 * 60 + 4) * 60 + 5) * 100 + 67 = 4704567.
  // The largest, 8639999, fits an int.
  const auto seed = static_cast<std::uint32_t>(
      ((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths);
  state.random.Seed(seed);
  for (int code = 32; code <= 255; ++code) state.accepted_chars.set(static_cast<std::size_t>(code));
  state.exit_keys.reset();
  // Must follow Seed: the scrambling uses this generator, and its result has to vary with the
  // clock.
  state.default_ident = ScrambleText(BuiltInIdentWord(), state.random);
  state.day_first = true;
  return state;
}

std::string VersionLine(std::string_view program) {
  // A generator of its own, so the version line needs no SharedStartup and leaves the run's random
  // sequence alone.
  Random random;
  const Banner banner = UnscrambleBanner(BuiltInBannerBlock(), /*day_first=*/true, random);
  return std::string(program) + " " + banner.version + ", built " +
         UnscrambleText(banner.build_date);
}

platform::ProgramInfo ProgramHelp(std::string_view program, std::string_view help) {
  platform::ProgramInfo info;
  info.name = std::string(program);
  info.help = std::string(help);
  info.version_line = VersionLine(program);
  return info;
}

}  // namespace common
