// Composing and appending the run log lines.
#include "import/run_log.h"

#include <cstdio>

#include "common/dates.h"
#include "platform/dos_files.h"

namespace talvorn {
namespace {

// Composes the dated lines for a finished run or an undo and appends them to the log through one
// shared helper. Composing needs no file access, so the lines can be had without writing them.
std::string TwoDigits(int n) {
  std::string text = std::to_string(n);
  return text.size() < 2 ? "0" + text : text;
}

// In code page 437 these bytes draw a corner or a branch with two dashes. The later lines are
// indented six blanks beneath the first.
const std::string kFirst = "\xC0\xC4\xC4> ";
const std::string kMiddle = "      \xC3\xC4\xC4> ";
const std::string kLast = "      \xC0\xC4\xC4> ";

// "Monday, March 3th 1997, 09:05"
std::string DateText(const platform::DateTime& now) {
  const std::string time = TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
  const std::string day(common::kDayNames[static_cast<std::size_t>(now.day_of_week % 7)]);
  // Month 3 gives 14 % 12 = 2, the third name counted from 0. The remainder keeps a month of 0
  // inside the table as well.
  const std::string month(common::kMonthNames[static_cast<std::size_t>((now.month + 11) % 12)]);
  return day + ", " + month + " " + std::to_string(now.day) + "th " + std::to_string(now.year) +
         ", " + time;
}

bool AppendLines(platform::FileSystem& files, const std::optional<std::string>& path,
                 const std::vector<std::string>& lines) {
  if (!path) return false;
  platform::TextFile log(files);
  // Create is tried only when the log cannot be opened for appending, so existing lines are kept.
  if (!log.OpenAppend(*path) && !log.Create(*path)) return false;
  for (const std::string& line : lines) log.WriteLine(line);
  log.Close();
  return true;
}

}  // namespace

std::vector<std::string> RunLogLines(const platform::DateTime& now, const RunCounters& counters) {
  return {
      kFirst + "TALVORN started at " + DateText(now),
      kMiddle + std::to_string(counters.added) + " New users were added to database.",
      kMiddle + std::to_string(counters.updated) + " Users were updated.",
      kMiddle + std::to_string(counters.moved) + " Users were moved to Basic Security.",
      kLast + std::to_string(counters.deleted) + " Users were deleted.",
      "",
  };
}

bool AppendRunLog(platform::FileSystem& files, platform::System& system,
                  const std::optional<std::string>& path, const RunCounters& counters,
                  const std::vector<std::string>& notes) {
  std::vector<std::string> lines = RunLogLines(system.Now(), counters);
  // Before the last line, so that the empty one still closes the entry. RunLogLines gives six
  // lines, so end() - 1 is valid.
  lines.insert(lines.end() - 1, notes.begin(), notes.end());
  return AppendLines(files, path, lines);
}

std::vector<std::string> UndoLogLines(const platform::DateTime& now) {
  return {kFirst + "TALVORN undid its last run on " + DateText(now), ""};
}

bool AppendUndoLog(platform::FileSystem& files, platform::System& system,
                   const std::optional<std::string>& path) {
  return AppendLines(files, path, UndoLogLines(system.Now()));
}

}  // namespace talvorn
