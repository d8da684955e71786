// Keeps a program alive when another program cuts short a file it has mapped: touching the pages
// past the new end raises SIGBUS, which would end the run without a word. The guard puts a zero
// page there instead and marks the view as cut, so the reader can end with the run-time error
// report after checking, having written nothing it read from the cut file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Watches the view [view, view + size) (the SIGBUS handler is installed on the first call);
// false when every slot is taken, and the view must then not be used.
bool GuardMapping(const std::uint8_t* view, std::size_t size);
void ReleaseMapping(const std::uint8_t* view);
// Whether a page of the view was past the end of its file when it was read.
bool MappingWasCut(const std::uint8_t* view);

}  // namespace platform
