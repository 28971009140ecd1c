#include "core/format.h"

#include <cstddef>

ENCODETABLE MakeEncodeTable(bool backquote)
{
    ENCODETABLE table;
    for (int v = 0; v < 64; ++v)
        table[static_cast<size_t>(v)] = static_cast<char>(0x20 + v);
    if (backquote)
        table[0] = '`';
    return table;
}
