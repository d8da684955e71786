// UTF-8 <-> UTF-16 through the system's own conversion.
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace platform {

// Each direction asks the system twice: first with no buffer, for the length, then to fill a
// string of exactly that size.
std::wstring Utf8ToWide(std::string_view text) {
  // The conversion treats a length of 0 as an error, so empty text ends here.
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  // The length is given, so no terminator is counted: U+00E9 alone gives n = 2.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace platform
