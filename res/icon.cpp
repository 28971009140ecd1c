// Icon 301, the program's icon: 32 x 32 in 16 colours. A sheet of text whose
// lines turn into a column of encoded lines, each beginning with its length
// character "M".
#include "platform/resource.h"
#include "res/ids.h"

namespace {

// Draws the program's icon as XPM text and lists it, under its resource number, in a table with a
// separate count. The first string gives width, height, number of colours and characters per
// pixel, so 8 colour strings follow and then 32 rows of 32 characters, 41 strings in all. A change
// to the size or the palette must keep that first string in step. The blank is the colour None,
// which leaves those pixels transparent.
const char* const ZoltIconXpm[] = {
    "32 32 8 1",
    "  c None",
    ". c #FFFFFF",
    "o c #000000",
    "g c #C0C0C0",
    "l c #808080",
    "b c #000080",
    "r c #C00000",
    "k c #008000",
    "                                ",
    " ooooooooooooo                  ",
    " o...........oo           k   k ",
    " o...........ogo          kk kk ",
    " o..bbbbbbb..oggo         k k k ",
    " o...........ogggo        k   k ",
    " o...........oooooo       k   k ",
    " o..bbbbbbbb......ol            ",
    " o................ol      k   k ",
    " o................ol      kk kk ",
    " o..bbbbbbbbbbbb..ol      k k k ",
    " o................ol      k   k ",
    " o................ol  r   k   k ",
    " o..bbbbbbbbb.....ol  rr        ",
    " o................olrrrr  k   k ",
    " o................olrrrrr kk kk ",
    " o..bbbbbbbbbbbb..olrrrr  k k k ",
    " o................ol  rr  k   k ",
    " o................ol  r   k   k ",
    " o..bbbbbbbbbbb...ol            ",
    " o................ol      k   k ",
    " o................ol      kk kk ",
    " o..bbbbbbbbbbbb..ol      k k k ",
    " o................ol      k   k ",
    " o................ol      k   k ",
    " o..bbbbbb........ol            ",
    " o................ol      k   k ",
    " o................ol      kk kk ",
    " o..bbbbbbbbbb....ol      k k k ",
    " o................ol      k   k ",
    " ooooooooooooooooool      k   k ",
    "  llllllllllllllllll            ",
};

}  // namespace

const RESICON ZoltIcons[] = {
    {IDI_ZOLTICON, ZoltIconXpm, "Zolterra icon"},
};
// Written by hand, so a second row in ZoltIcons stays outside the count until this number is
// raised.
const int ZoltIconCount = 1;
