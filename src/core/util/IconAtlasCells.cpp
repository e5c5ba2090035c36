#include "core/util/IconAtlasCells.h"

bool IconAtlasCell(int index, int& column, int& row)
{
    // Row 1 begins with eleven icons placed out of order.
    static const int rowOne[][2] = {{39, 4}, {40, 2}, {41, 6}, {42, 7}, {43, 0}, {44, 1},
                                    {45, 3}, {46, 5}, {47, 8}, {48, 9}, {49, 10}};
    if (index < 0 || index >= kIconAtlasSmallCount) return false;
    if (index <= 24)
    {
        row = 0;
        column = index == 2 ? 3 : index == 3 ? 2 : index;
        return true;
    }
    if (index <= 38)
    {
        row = 1;
        column = 11 + (index - 25);
        return true;
    }
    if (index <= 49)
    {
        row = 1;
        for (const auto& c : rowOne)
            if (c[0] == index) column = c[1];
        return true;
    }
    if (index <= 74)
    {
        row = 2;
        column = index - 50;
        return true;
    }
    if (index <= 98)
    {
        row = 3;
        column = index == 97 ? 23 : index == 98 ? 22 : index - 75;
        return true;
    }
    row = 4;
    column = index - 99;
    return true;
}
