// The CSV pixel maps that drive DMX channels from the colours of a texture: after a header
// line that is never read, one row per point with four integers, x, y, universe and channel.
// Plain text without any character-set conversion; lines end with LF or CR LF.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// One row of a pixel map.
struct PixelMapPoint
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t universe = 0;
    int32_t channel = 0;
};

// 0 comma, 1 semicolon, 2 tab; any other mode splits at commas.
char PixelMapSeparator(int separatorMode);

// A field as a decimal integer: leading white space skipped, an optional sign, then digits up
// to the first other character ("12 px" reads 12). False when no digit follows the sign, or the
// value does not fit a signed 32-bit integer.
bool ParsePixelMapField(std::string_view field, int32_t& value);

struct PixelMapCsv
{
    std::vector<PixelMapPoint> points;  // in file order
    // Rows left out: another field count than four, or a field that is no 32-bit integer.
    int32_t skippedRows = 0;
    // Of those, the four-field rows with an unreadable or overflowing field, and the first such
    // line's number (1 = the header line), 0 when none.
    int32_t unreadableRows = 0;
    int32_t firstUnreadableLine = 0;
    // The largest x and y of the points; 0 when no point is larger.
    int32_t largestX = 0;
    int32_t largestY = 0;
};

// The rows after the header. In every row double quotes are removed first; the row is then
// split at every separator (adjacent separators give an empty field, an empty line is one
// empty field).
PixelMapCsv ParsePixelMapCsv(std::string_view text, int separatorMode);
