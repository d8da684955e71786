// Composing and appending the run log lines.
#include "import/run_log.h"

#include <cstdio>

#include "common/dates.h"
#include "platform/dos_files.h"

namespace talvorn {
namespace {

std::string TwoDigits(int n) {
  std::string text = std::to_string(n);
  return text.size() < 2 ? "0" + text : text;
}

const std::string kFirst = "\xC0\xC4\xC4> ";
const std::string kMiddle = "      \xC3\xC4\xC4> ";
const std::string kLast = "      \xC0\xC4\xC4> ";

}  // namespace

std::vector<std::string> RunLogLines(const platform::DateTime& now, const RunCounters& counters) {
  const std::string time = TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
  const std::string day(common::kDayNames[static_cast<std::size_t>(now.day_of_week % 7)]);
  const std::string month(common::kMonthNames[static_cast<std::size_t>((now.month + 11) % 12)]);
  return {
      kFirst + "TALVORN started at " + day + ", " + month + " " + std::to_string(now.day) + "th " +
          std::to_string(now.year) + ", " + time,
      kMiddle + std::to_string(counters.added) + " New users were added to database.",
      kMiddle + std::to_string(counters.updated) + " Users were updated.",
      kMiddle + std::to_string(counters.moved) + " Users were moved to Basic Security.",
      kLast + std::to_string(counters.deleted) + " Users were deleted.",
      "",
  };
}

bool AppendRunLog(platform::FileSystem& files, platform::System& system,
                  const std::optional<std::string>& path, const RunCounters& counters) {
  const platform::DateTime now = system.Now();
  if (!path) return false;
  platform::TextFile log(files);
  if (!log.OpenAppend(*path) && !log.Create(*path)) return false;
  for (const std::string& line : RunLogLines(now, counters)) log.WriteLine(line);
  log.Close();
  return true;
}

}  // namespace talvorn
