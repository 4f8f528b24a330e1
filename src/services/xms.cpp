#include "services/xms.h"

#include "machine/pc/memory.h"

std::uintptr_t XmsEntry = 0;
XmsMoveRecord XmsMoveData;
Array1<std::uint16_t, 9> ShipImageBlocks;

void XmsInit() {
    // Our machine always has the driver; a store limited to nothing refuses every request,
    // which is the same to the game as a machine without one.
    XmsEntry = 1;
}

std::uint16_t XmsAllocate(std::uint16_t& handle, std::uint16_t sizeKb) {
    if (XmsEntry == 0) return 0;
    return machine::XmsAllocate(handle, sizeKb) ? 1 : 0;
}

void XmsFree(std::uint16_t handle) {
    if (XmsEntry != 0) machine::XmsFree(handle);
}

std::uint16_t XmsMove(const XmsMoveRecord& r) {
    if (XmsEntry == 0) return 0;
    return machine::XmsMove(r.Length, r.SourceHandle, r.SourceOffset, r.SourceAddress, r.DestHandle,
                            r.DestOffset, r.DestAddress)
               ? 1
               : 0;
}

bool AllocateShipImageBlocks() {
    XmsInit();
    int obtained = 0;
    for (int c = 1; c <= 9; ++c) {
        std::uint16_t h = 0;
        if (XmsAllocate(h, ShipImageBlockKb) != 1) break;
        ShipImageBlocks[c] = h;
        ++obtained;
    }
    if (obtained == 9) return true;
    FreeShipImageBlocks();
    return false;
}

void FreeShipImageBlocks() {
    for (int c = 1; c <= 9; ++c) {
        XmsFree(ShipImageBlocks[c]);
        ShipImageBlocks[c] = 0;
    }
}
