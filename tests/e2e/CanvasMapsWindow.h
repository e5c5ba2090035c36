// Where the desktop tests find the "Canvas maps" window.
#pragma once

#include "e2e/DesktopDriver.h"

#include <cstdlib>

namespace vxtest
{
// Window > "Canvas maps"; pane gets the CANVASES pane's title. The two panes' titles stand one
// above the other at the same x; the tool windows of the same names are elsewhere.
inline bool OpenCanvasMaps(DesktopDriver& desktop, TextMatch& pane)
{
    auto findPane = [&desktop](TextMatch& found) {
        for (const TextMatch& c : desktop.FindText("CANVASES"))
            for (const TextMatch& o : desktop.FindText("OBJECTS"))
                if (std::abs(o.box.x - c.box.x) <= 3 && o.box.y > c.box.y + 40)
                {
                    found = c;
                    return true;
                }
        return false;
    };
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The workspace may hold the window as a tab behind others: the first click closes it.
        if (!desktop.ClickMenuItemRetrying("WINDOW", "Canvas maps")) return false;
        for (int i = 0; i < 20; ++i)
        {
            desktop.WaitFrames(5);
            if (findPane(pane)) return true;
        }
    }
    return false;
}
} // namespace vxtest
