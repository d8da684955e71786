// Windows refuses to cut short a file while a view of it is mapped (the other program's
// SetEndOfFile fails), so a mapped input can never lose its pages: nothing to guard.
#include "platform/mapping_guard.h"

namespace platform {

bool GuardMapping(const std::uint8_t* view, std::size_t) { return view != nullptr; }
void ReleaseMapping(const std::uint8_t*) {}
bool MappingWasCut(const std::uint8_t*) { return false; }

}  // namespace platform
