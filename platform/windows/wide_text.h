// Host texts on Windows: the programs keep paths and environment values as UTF-8, the system
// takes and gives UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace platform
