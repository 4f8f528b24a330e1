/*
 * Keeps extended and expanded memory as two separate stores of zero-filled byte blocks, each found
 * by a 16-bit handle and counted against its own limit. The Xms and Ems functions convert
 * kilobytes or pages to bytes and pass the work to their store. A block keeps its size and place
 * until freed, so a pointer from EmsPage holds until EmsFree.
 */
#include "machine/pc/memory.h"

#include <cstring>
#include <map>
#include <vector>

namespace machine {

namespace {

struct Store {
    explicit Store(std::uint32_t limit) : LimitBytes(limit) {}
    std::uint32_t LimitBytes;
    std::uint32_t UsedBytes = 0;
    std::uint16_t NextHandle = 1;
    std::map<std::uint16_t, std::vector<std::uint8_t>> Blocks;

    bool Allocate(std::uint16_t& handle, std::uint32_t bytes) {
        // The cap of 65534 blocks leaves at least one nonzero handle unused, so the search below
        // always ends.
        if (bytes > LimitBytes - UsedBytes || Blocks.size() >= 0xFFFE) return false;
        while (NextHandle == 0 || Blocks.count(NextHandle)) ++NextHandle;
        // After 65535 the counter wraps to 0, which the search skips because XmsMove reads handle
        // 0 as conventional memory.
        handle = NextHandle++;
        Blocks[handle].assign(bytes, 0);
        UsedBytes += bytes;
        return true;
    }
    void Free(std::uint16_t handle) {
        const auto it = Blocks.find(handle);
        if (it == Blocks.end()) return;
        UsedBytes -= static_cast<std::uint32_t>(it->second.size());
        Blocks.erase(it);
    }
    std::vector<std::uint8_t>* Find(std::uint16_t handle) {
        const auto it = Blocks.find(handle);
        return it == Blocks.end() ? nullptr : &it->second;
    }
};

Store Xms(16384u * 1024u);
Store Ems(4096u * 1024u);

std::uint32_t Clip(std::uint32_t kb) {
    // One kilobyte more, 4194304, would make the byte count 2^32, which wraps to 0 in 32 bits.
    return kb > 4u * 1024u * 1024u - 1 ? 4u * 1024u * 1024u - 1 : kb;
}

} // namespace

void XmsSetLimit(std::uint32_t kb) {
    Xms.LimitBytes = Clip(kb) * 1024u;
}
std::uint32_t XmsFreeKb() {
    // Lowering the limit frees nothing, so usage may exceed it; that reports 0 instead of
    // wrapping.
    return Xms.UsedBytes >= Xms.LimitBytes ? 0 : (Xms.LimitBytes - Xms.UsedBytes) / 1024u;
}
bool XmsAllocate(std::uint16_t& handle, std::uint16_t kb) {
    return Xms.Allocate(handle, kb * 1024u);
}
void XmsFree(std::uint16_t handle) {
    Xms.Free(handle);
}

std::uint32_t XmsBlockSize(std::uint16_t handle) {
    const auto* b = Xms.Find(handle);
    return b ? static_cast<std::uint32_t>(b->size()) : 0;
}

bool XmsMove(std::uint32_t length, std::uint16_t sourceHandle, std::uint32_t sourceOffset,
             const void* sourceAddress, std::uint16_t destHandle, std::uint32_t destOffset,
             void* destAddress) {
    if (length & 1) return false;
    const std::uint8_t* from = nullptr;
    std::uint8_t* to = nullptr;
    if (sourceHandle == 0) {
        from = static_cast<const std::uint8_t*>(sourceAddress);
    } else {
        auto* b = Xms.Find(sourceHandle);
        // Subtracting after the offset check avoids overflow in offset + length: in a 1024-byte
        // block, offset 1000 allows 24 bytes but not 26.
        if (!b || sourceOffset > b->size() || length > b->size() - sourceOffset) return false;
        from = b->data() + sourceOffset;
    }
    if (destHandle == 0) {
        to = static_cast<std::uint8_t*>(destAddress);
    } else {
        auto* b = Xms.Find(destHandle);
        if (!b || destOffset > b->size() || length > b->size() - destOffset) return false;
        to = b->data() + destOffset;
    }
    if (length == 0) return true;
    if (!from || !to) return false;
    // Both ranges may overlap within one block, which memcpy would not allow.
    std::memmove(to, from, length);
    return true;
}

void EmsSetLimit(std::uint32_t kb) {
    Ems.LimitBytes = Clip(kb) * 1024u;
}
std::uint32_t EmsTotalPages() {
    return Ems.LimitBytes / EmsPageSize;
}
std::uint32_t EmsFreePages() {
    return Ems.UsedBytes >= Ems.LimitBytes ? 0 : (Ems.LimitBytes - Ems.UsedBytes) / EmsPageSize;
}

bool EmsAllocate(std::uint16_t& handle, std::uint32_t pages) {
    // Checked in pages first, so the multiplication below cannot overflow.
    if (pages > EmsFreePages()) return false;
    return Ems.Allocate(handle, pages * EmsPageSize);
}

void EmsFree(std::uint16_t handle) {
    Ems.Free(handle);
}

std::uint8_t* EmsPage(std::uint16_t handle, std::uint32_t page) {
    auto* b = Ems.Find(handle);
    if (!b || page >= b->size() / EmsPageSize) return nullptr;
    return b->data() + page * EmsPageSize;
}

std::uint32_t EmsPages(std::uint16_t handle) {
    auto* b = Ems.Find(handle);
    return b ? static_cast<std::uint32_t>(b->size() / EmsPageSize) : 0;
}

} // namespace machine
