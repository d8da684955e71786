// The one catch of the run-time error report and of heap exhaustion.
#include "platform/run_guarded.h"

#include <new>

#include "platform/runtime_error.h"

namespace platform {
namespace {

RunOutcome Report(Console& console, const std::string& program_name, const RuntimeError& error) {
  // As DOS did: the line at the cursor, in the colour in force, then a line break.
  console.WriteLine(RuntimeErrorLine(error));
  const std::string reason =
      error.reason.empty() ? "error " + std::to_string(error.code) : error.reason;
  return RunOutcome{error.code, program_name + ": " + error.place + ": " + reason};
}

}  // namespace

RunOutcome RunGuarded(Services& services, const std::string& program_name,
                      const std::function<void(Services&)>& body) {
  try {
    body(services);
  } catch (const RuntimeError& error) {
    return Report(services.console, program_name, error);
  } catch (const std::bad_alloc&) {
    return Report(services.console, program_name,
                  RuntimeError{dos_error::kHeapOverflow, "heap", "Cannot allocate memory"});
  }
  return RunOutcome{};
}

}  // namespace platform
