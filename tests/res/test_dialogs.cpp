// The dialog templates as laid out: no control touches another, and every
// control lies inside its dialog.
#include <gtest/gtest.h>
#include <string>

#include "platform/resource.h"

namespace {

// Apart by at least one dialog unit, so that no two frames or focus
// rectangles meet.
bool Apart(const RESDLGITEM& a, const RESDLGITEM& b)
{
    return a.x + a.cx < b.x || b.x + b.cx < a.x || a.y + a.cy < b.y || b.y + b.cy < a.y;
}

TEST(DialogTemplates, NoControlTouchesAnotherAndEachLiesInside)
{
    ASSERT_GT(ZoltDialogCount, 0);
    for (int d = 0; d < ZoltDialogCount; ++d) {
        const RESDIALOG& dialog = ZoltDialogs[d];
        SCOPED_TRACE(dialog.name);
        for (int i = 0; i < dialog.count; ++i) {
            const RESDLGITEM& item = dialog.items[i];
            EXPECT_TRUE(item.x > 0 && item.y > 0 && item.x + item.cx < dialog.cx && item.y + item.cy < dialog.cy)
                << item.text;
            for (int j = i + 1; j < dialog.count; ++j)
                EXPECT_TRUE(Apart(item, dialog.items[j])) << item.text << " and " << dialog.items[j].text;
        }
    }
}

}  // namespace
