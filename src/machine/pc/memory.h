// Memory outside the program's own: extended memory (XMS) in blocks of whole kilobytes and
// expanded memory (EMS) in pages of 16 KB. Both are plain stores with a size limit (the
// machine options set it) so that a program can be refused as it would be on a small PC.
#pragma once

#include <cstdint>

namespace machine {

// ---- Extended memory ------------------------------------------------------------------------

void XmsSetLimit(std::uint32_t kb);
std::uint32_t XmsFreeKb();
// Allocates a block of `kb` kilobytes (zeroed). False, and the handle left alone, when refused.
bool XmsAllocate(std::uint16_t& handle, std::uint16_t kb);
// Gives a block back; an unknown handle (or 0) is ignored.
void XmsFree(std::uint16_t handle);
// Copies `length` bytes. Handle 0 means conventional memory at the given address; otherwise
// the offset is into that block. Refused (false, nothing copied) for an odd length, an
// unknown handle or a range outside its block.
bool XmsMove(std::uint32_t length, std::uint16_t sourceHandle, std::uint32_t sourceOffset,
             const void* sourceAddress, std::uint16_t destHandle, std::uint32_t destOffset,
             void* destAddress);
// Size in bytes of a block (0 for an unknown handle).
std::uint32_t XmsBlockSize(std::uint16_t handle);

// ---- Expanded memory ----------------------------------------------------------------------

constexpr std::uint32_t EmsPageSize = 16384;

void EmsSetLimit(std::uint32_t kb);
std::uint32_t EmsFreePages();
std::uint32_t EmsTotalPages();
// Allocates `pages` pages (zeroed) under one handle (never 0). False when refused.
bool EmsAllocate(std::uint16_t& handle, std::uint32_t pages);
void EmsFree(std::uint16_t handle);
// The 16 KB of logical page `page` of a handle, or nullptr when there is no such page.
std::uint8_t* EmsPage(std::uint16_t handle, std::uint32_t page);
std::uint32_t EmsPages(std::uint16_t handle);

} // namespace machine
