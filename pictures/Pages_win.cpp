/*
 * Maps pages with VirtualAlloc; MEM_RELEASE requires size zero, so UnmapPages ignores its byte
 * count.
 */
#include "Pages.h"

#include <windows.h>

namespace jpeg {

void* MapPages(std::size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapPages(void* pages, std::size_t) {
    VirtualFree(pages, 0, MEM_RELEASE);
}

} // namespace jpeg
