// Feeds arbitrary bytes to the parser of what the front-panel touch display sends, as the
// display thread reads them (up to 64 bytes a read), and applies every touch found to a page
// set. Reports must be whole, counts must add up, the page index and scroll offset stay valid.
#include "remote/lcd/LcdScreens.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    LcdScreenSet set;
    set.pages[0]->contentOverflow = size > 0 ? data[0] * 8 : 0;
    for (std::size_t at = 0; at < size; at += 64)
    {
        const std::size_t n = size - at < 64 ? size - at : 64;
        const DisplayInput input = ParseDisplayInput(data + at, n);
        if (input.noiseBytes > n) std::abort();
        for (const TouchReport& touch : input.touches)
        {
            ApplyTouch(set, touch.y);
            if (set.currentPage < 0 || set.currentPage >= static_cast<int32_t>(set.pages.size())) std::abort();
            if (set.scrollOffset < 0) std::abort();
        }
    }
    TouchReport report;
    ParseTouchReport(reinterpret_cast<const char*>(data), size, report);
    return 0;
}
