// The extended-memory store: the thin interface to the memory driver (find it, allocate,
// free, move) and the nine blocks that hold each ship class's turned images.
#pragma once

#include <cstdint>

#include "machine/runtime/array1.h"

// The driver's move record. For handle 0 (conventional memory) the address fields say where
// in the program's own memory; otherwise the offset is into the block.
struct XmsMoveRecord {
    std::uint32_t Length = 0; // bytes, even
    std::uint16_t SourceHandle = 0;
    std::uint32_t SourceOffset = 0;
    const void* SourceAddress = nullptr;
    std::uint16_t DestHandle = 0;
    std::uint32_t DestOffset = 0;
    void* DestAddress = nullptr;
};

// Non-zero once XmsInit has found the driver.
extern std::uintptr_t XmsEntry;
// The game's one move record, filled before each move.
extern XmsMoveRecord XmsMoveData;

void XmsInit();
// Allocates `sizeKb` KB; stores the handle. Returns 1 when allocated, 0 when refused.
std::uint16_t XmsAllocate(std::uint16_t& handle, std::uint16_t sizeKb);
void XmsFree(std::uint16_t handle);
// Returns 1 when moved, 0 when the driver refused.
std::uint16_t XmsMove(const XmsMoveRecord& record);

// The ship image store: block c holds class c's 100 turned 56 x 56 images, image f at
// f x ShipImageBytes.
constexpr std::uint16_t ShipImageBlockKb = 307;
constexpr std::uint32_t ShipImageBytes = 3138;
constexpr int ShipImagesPerClass = 100;
extern Array1<std::uint16_t, 9> ShipImageBlocks;

// Obtains the nine blocks, stopping at the first refusal; on a refusal gives back what was
// obtained and returns false.
bool AllocateShipImageBlocks();
// Gives back all nine (a handle never obtained is 0 and ignored).
void FreeShipImageBlocks();
