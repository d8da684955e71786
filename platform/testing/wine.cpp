// Wine's ntdll has an export of its own that Windows's lacks.
#include "platform/testing/wine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform::testing {

bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace platform::testing
