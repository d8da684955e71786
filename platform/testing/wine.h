// Whether the test runs as a Windows program under Wine, whose answers differ from Windows's own
// in a few places a test then passes over.
#pragma once

namespace platform::testing {

bool RunningUnderWine();

}  // namespace platform::testing
