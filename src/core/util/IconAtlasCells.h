// Where each small icon of the icon atlas sits in the texture's 25 x 8 grid: read by the icon
// table of the interface and by the sheet drawn at start, so that both agree.
#pragma once

constexpr int kIconAtlasColumns = 25;
constexpr int kIconAtlasRows = 8;
constexpr int kIconAtlasSmallCount = 102;  // indices 0 to 101; 102 to 112 are not grid cells

// Column and row (counted from the top of the image) of a small icon; false for any other index.
bool IconAtlasCell(int index, int& column, int& row);
