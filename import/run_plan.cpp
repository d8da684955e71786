// Formatting the plan: fixed columns, names converted from code page 437 and padded by their
// characters, trailing blanks dropped.
#include "import/run_plan.h"

#include "platform/cp437.h"

namespace talvorn {
namespace {

constexpr std::size_t kWhatWidth = 26;  // "moved, marked for deletion"

// The width is a minimum: longer text is kept whole and pushes the rest of the line to the right.
std::string Right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A host path as printable text: a control character in a name must not reach a terminal.
std::string Printable(std::string path) {
  for (char& c : path) {
    // The cast matters where char is signed: the bytes of a UTF-8 name from 0x80 up would be
    // negative, so less than 0x20, and would all turn into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return path;
}

// A line with no reason ends in the separator and the padding of its columns; this takes them off.
std::string TrimEnd(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string What(const RecordOutcome& outcome) {
  // No default label, so a compiler can warn when an action is added without a text here.
  switch (outcome.action) {
    case OutcomeIgnored:
      return "ignored";
    case OutcomeAdded:
      return "added";
    case OutcomeRefreshed:
      return "refreshed";
    case OutcomeReset:
      return "reset";
    case OutcomeMoved:
      return "moved to basic security";
    case OutcomeDeleted:
      // One record can do both, and this longest text is what sets kWhatWidth.
      return outcome.moved ? "moved, marked for deletion" : "marked for deletion";
    case OutcomeUnchanged:
      return "unchanged";
    case OutcomeNotFound:
      return "not found";
    case OutcomeUsersFull:
      return "not added";
    case OutcomeKept:
      return "unchanged";
  }
  return "";
}

std::string Level(const std::optional<std::uint8_t>& level) {
  // The number is promoted to int, so level 20 prints as "20" and not as a character. A level has
  // at most three digits (255), and a missing one shows as "  -".
  return Right(level ? std::to_string(*level) : "-", 3);
}

std::string Date(const std::optional<std::string>& date) {
  // The stored bytes are outside input: shown as characters, never as control codes.
  return date ? platform::Cp437TextToUtf8(*date) : "------";
}

}  // namespace

std::string OutcomeWhy(const RecordOutcome& outcome) {
  switch (outcome.reason) {
    case ReasonNone:
      return "";
    case ReasonStatusZero:
      return "status 0";
    case ReasonEmptyName:
      return "empty name";
    case ReasonExpired:
      return "expired";
    case ReasonExpiredKeepsLevel:
      return "expired; status 4 keeps the level";
    case ReasonAlreadyBasic:
      return "expired; already at basic security";
    case ReasonOwnSite:
      // One reason, two texts: a new user only loses the tag, while for any other action the
      // reason says what was left alone.
      return outcome.action == OutcomeAdded ? "own-site tag removed"
                                            : "own-site tag: level and password kept";
    case ReasonOtherSite:
      return "another site's tag removed";
    case ReasonNobodyToDelete:
      return "nobody to delete";
    case ReasonStatusUnknown:
      return "status " + std::to_string(outcome.status) + " has no action";
    case ReasonSysopRecord:
      return "kept: record 1 is the sysop's own record";
  }
  return "";
}

std::string PlanLine(std::int64_t number, const RecordOutcome& outcome) {
  std::string why = OutcomeWhy(outcome);
  // The full file is known from the action alone, so it replaces whatever reason the outcome
  // carries.
  if (outcome.action == OutcomeUsersFull) why = "USERS can hold no more than 65535 users";
  // The padding is counted on the code page 437 name, one byte to a character. Counting the UTF-8
  // text would come out short for accented letters, which take more bytes there. The min keeps an
  // overlong name from wrapping the unsigned subtraction.
  const std::string name =
      platform::Cp437TextToUtf8(outcome.name) +
      std::string(common::kUserNameWidth - std::min(common::kUserNameWidth, outcome.name.size()),
                  ' ');
  // The column widths here and in the title line of RunPlan::Text must change together. Record 0
  // stands for no user record and shows as "-".
  return TrimEnd(Right(std::to_string(number), 6) + "  " + name + "  " +
                 Right(std::to_string(outcome.status), 3) + "  " +
                 Right(outcome.record != 0 ? std::to_string(outcome.record) : "-", 5) + "  " +
                 Left(What(outcome), kWhatWidth) + "  " + Level(outcome.security_before) + " → " +
                 Level(outcome.security_after) + "  " + Date(outcome.expiry_before) + " → " +
                 Date(outcome.expiry_after) + "  " + why);
}

// The number is the count of calls so far, so outcomes must be added in file order, ignored ones
// included, for it to match the transfer record.
void RunPlan::Add(const RecordOutcome& outcome) {
  lines_ += PlanLine(++count_, outcome);
  lines_ += '\n';
}

std::string RunPlan::Text(const PlanHead& head, const RunCounters& counters) const {
  std::string text = "TALVORN per-user report, expiry dates held against " + head.today + "\n";
  auto list = [&text](const char* title, const std::vector<std::string>& paths) {
    std::string lead = title;
    if (paths.empty()) text += lead + "(none)\n";
    for (const std::string& path : paths) {
      text += lead + Printable(path) + "\n";
      // After the first path the title gives way to as many blanks, so further paths line up
      // beneath it.
      lead = std::string(lead.size(), ' ');
    }
  };
  list("reads:  ", head.reads);
  list("writes: ", head.writes);
  text += "users:  " + std::to_string(head.users_before) + " before, " +
          std::to_string(head.users_after) + " after\n\n";
  // "security " is 9 wide for two levels of 3 and the arrow with its blanks; the expiry title is
  // 15 wide for two dates of 6 and the same arrow.
  text += TrimEnd(Right("record", 6) + "  " + Left("name", common::kUserNameWidth) + "  " + "st." +
                  "  " + Right("user", 5) + "  " + Left("what happens", kWhatWidth) + "  " +
                  "security " + "  " + Left("expiry (YYMMDD)", 15) + "  " + "why") +
          "\n";
  text += lines_;
  // The totals come from the caller's counters and are not added up from the lines above.
  text += "\n" + std::to_string(counters.added) + " New users were added to database.\n" +
          std::to_string(counters.updated) + " Users were updated.\n" +
          std::to_string(counters.moved) + " Users were moved to Basic Security.\n" +
          std::to_string(counters.deleted) + " Users were deleted.\n";
  return text;
}

}  // namespace talvorn
