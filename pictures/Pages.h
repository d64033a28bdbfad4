#pragma once
// Memory straight from the system, outside the heap, for the pixel store: zero-filled pages,
// or nullptr when none can be had.
#include <cstddef>

namespace jpeg {

void* MapPages(std::size_t bytes);
void UnmapPages(void* pages, std::size_t bytes);

} // namespace jpeg
