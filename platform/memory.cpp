// Global memory blocks. A block never moves here, so "moveable" only means
// that the program reaches it through GlobalLock.
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "platform/internal.h"

struct ZoltGlobal {
    void* data;
    DWORD size;
    int locks;
};

namespace {

std::unordered_set<ZoltGlobal*> Blocks;

bool Valid(HGLOBAL block) { return block && Blocks.count(block); }

}  // namespace

long zplat::LiveGlobalBlocks() { return static_cast<long>(Blocks.size()); }

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes)
{
    // A block of no bytes still gets an address of its own.
    size_t room = bytes ? bytes : 1;
    void* data = (flags & GMEM_ZEROINIT) ? std::calloc(1, room) : std::malloc(room);
    if (!data) return nullptr;
    auto* block = new (std::nothrow) ZoltGlobal{data, bytes, 0};
    if (!block) {
        std::free(data);
        return nullptr;
    }
    Blocks.insert(block);
    return block;
}

void* GlobalLock(HGLOBAL block)
{
    if (!Valid(block)) return nullptr;
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL block)
{
    if (!Valid(block) || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    if (!Valid(block)) return block;
    Blocks.erase(block);
    std::free(block->data);
    delete block;
    return nullptr;
}
