// The one catch of the run-time error report and of heap exhaustion.
#include "platform/run_guarded.h"

#include <new>
#include <string>
#include <vector>

#include "platform/runtime_error.h"

namespace platform {
namespace {

RunOutcome Report(Console& console, const RuntimeError& error) {
  // As DOS did: the line at the cursor, in the colour in force, then a line break. It stays in
  // view even where the program's screen goes away at the end.
  const std::string line = RuntimeErrorLine(error);
  console.WriteLine(line);
  console.KeepAfterEnd(line);
  const std::string reason =
      error.reason.empty() ? "error " + std::to_string(error.code) : error.reason;
  return RunOutcome{error.code, error.place + ": " + reason, {}};
}

// "a\nb" -> "talvorn: a\ntalvorn: b"
std::string LeadLines(const std::string& program_name, const std::string& lines) {
  std::string led;
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    if (!led.empty()) led += '\n';
    led += program_name + ": " + lines.substr(start, end - start);
    start = end + 1;
  }
  return led;
}

}  // namespace

RunOutcome RunGuarded(Services& services, const std::string& program_name,
                      const ProgramBody& body) {
  std::vector<std::string> warnings;
  Services guarded{services.console, services.files, services.system, &warnings};
  RunOutcome outcome;
  try {
    outcome = body(guarded);
  } catch (const RuntimeError& error) {
    outcome = Report(services.console, error);
  } catch (const std::bad_alloc&) {
    outcome = Report(services.console,
                     RuntimeError{dos_error::kHeapOverflow, "heap", "Cannot allocate memory"});
  }
  std::string lines;
  for (const std::string& warning : warnings) lines += warning + '\n';
  outcome.diagnostic = LeadLines(program_name, lines + outcome.diagnostic);
  return outcome;
}

}  // namespace platform
