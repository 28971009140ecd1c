// Resources from the tables in res/: strings, icons, cursors, accelerators.
#include <QIcon>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/internal.h"
#include "platform/winapi.h"
#include "res/ids.h"

// Each row pairs a buffer size with the length and text expected back. The size counts the
// terminating zero, so size 4 gives "All" and 3, and size 1 leaves room for the terminator alone
// and gives 0. An unknown id also gives 0 and an empty string.
TEST(Resources, LoadStringCopiesAtMostSizeLessOne)
{
    const char* filter = "All Files (*.*)|*.*|";
    int full = static_cast<int>(strlen(filter));
    struct Case {
        UINT id;
        int size;
        int result;
        const char* text;
    } cases[] = {
        {IDS_ALLFILES_FILTER, 256, full, filter},
        {IDS_ALLFILES_FILTER, full + 1, full, filter},
        {IDS_ALLFILES_FILTER, full, full - 1, "All Files (*.*)|*.*"},
        {IDS_ALLFILES_FILTER, 4, 3, "All"},
        {IDS_ALLFILES_FILTER, 1, 0, ""},
        {9999, 256, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[300];
        // The fill makes an overrun visible: buffer[c.size] is the first byte beyond the room
        // granted. The array is longer than the largest size, 256, so that this index stays inside
        // it.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadString(nullptr, c.id, buffer, c.size), c.result) << c.id << " " << c.size;
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.size], 'x');  // nothing written past the room
    }
    char untouched = 'x';
    EXPECT_EQ(LoadString(nullptr, IDS_HELP1, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');

    char help[768];
    EXPECT_EQ(LoadString(nullptr, IDS_HELP1, help, sizeof help), 179);
    // With 179 characters in all, help + 175 is the last four.
    EXPECT_EQ(std::string(help + 175), "\n\r\n\r");
}

TEST(Resources, IconsCursorsAndAccelerators)
{
    HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(IDI_ZOLTICON));
    ASSERT_TRUE(icon);
    QIcon picture = zplat::IconOf(icon);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.availableSizes().value(0), QSize(32, 32));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    // The string form "#301" names the integer id 301.
    EXPECT_TRUE(LoadIcon(nullptr, "#301"));
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(302)), nullptr);

    EXPECT_TRUE(LoadCursor(nullptr, IDC_ARROW));
    EXPECT_TRUE(LoadCursor(nullptr, IDC_WAIT));
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_WAIT));
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(32513)), nullptr);

    EXPECT_TRUE(LoadAccelerators(nullptr, "ZOLT_MENU"));
    EXPECT_EQ(LoadAccelerators(nullptr, "zolt_menu_x"), nullptr);
}
