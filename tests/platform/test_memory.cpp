// Global memory blocks: zero-initialised allocation, lock counts, freeing.
#include <gtest/gtest.h>

#include "platform/internal.h"
#include "platform/winapi.h"

// Allocates global blocks, locks and unlocks them, frees them and then tries the dead handle
// again. The live-block counter is compared with its value at the start, so blocks held elsewhere
// do not disturb the result.
TEST(GlobalMemory, ZeroInitialisedBlockLockedAndFreed)
{
    long before = zplat::LiveGlobalBlocks();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4096);
    ASSERT_TRUE(block);
    EXPECT_EQ(zplat::LiveGlobalBlocks(), before + 1);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_TRUE(bytes);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
    bytes[4095] = 7;

    // Locks count: the block stays locked until the last unlock.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block));
    // Two locks were taken: the first unlock leaves one and returns TRUE, the second reaches zero
    // and returns FALSE, as does one more with nothing locked.
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));

    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(zplat::LiveGlobalBlocks(), before);
}

TEST(GlobalMemory, FreedAndForeignHandlesAreRefused)
{
    // A size of zero still gives a handle that can be locked.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_TRUE(block);
    EXPECT_TRUE(GlobalLock(block));
    GlobalFree(block);
    EXPECT_EQ(GlobalLock(block), nullptr);
    // Failure hands the handle back; success gives null.
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
}
