// What a decode learns of its output folder's names: a name it does not
// know of is surely free, and past its bound it knows of none.
#include <gtest/gtest.h>

#include <string>

#include "jobs/folder.h"

TEST(NameSeen, ANameIsFreeOnlyWhileNothingSaysItMayBeTaken)
{
    NAMESEEN seen;
    EXPECT_TRUE(seen.MayBeTaken("a.bin")) << "before the folder is read, every name may be taken";
    seen.Start();
    EXPECT_FALSE(seen.MayBeTaken("a.bin"));
    // Enough names to make the table grow several times.
    for (int i = 0; i < 5000; ++i)
        seen.Add("s" + std::to_string(i) + ".bin");
    int free = 0;
    for (int i = 0; i < 5000; ++i) {
        EXPECT_TRUE(seen.MayBeTaken("s" + std::to_string(i) + ".bin")) << i;
        free += !seen.MayBeTaken("t" + std::to_string(i) + ".bin");
    }
    EXPECT_GT(free, 4990) << "a name shares a hash only rarely";
    for (size_t i = 5000; i < NAMESEEN::MaxNames + 1; ++i)
        seen.Add("s" + std::to_string(i) + ".bin");
    EXPECT_FALSE(seen.Known());
    EXPECT_TRUE(seen.MayBeTaken("t0.bin")) << "past the bound every name is looked up";
}
