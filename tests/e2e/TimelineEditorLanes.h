// Where the desktop tests find the timeline editor's lanes once a project is open.
#pragma once

#include "e2e/DesktopDriver.h"

#include <chrono>
#include <string>

namespace vxtest
{
// The second lane: the centre y of its row and the x where the lanes begin, after the header
// column (four buttons, the 96-pixel name field and the remove button).
struct SecondLane
{
    int row = 0;
    int lanesLeft = 0;
};

// Window > Timeline editor as the user opens it while the workspace shows it already: closed,
// then opened again; then the second lane ("Track 2") found. False, with the driver's Error(),
// when a step fails.
inline bool ReopenTimelineEditorAtSecondLane(DesktopDriver& desktop, SecondLane& lane)
{
    using namespace std::chrono_literals;
    if (!desktop.ClickMenuItem("WINDOW", "Timeline editor")) return false;
    desktop.WaitFrames(5);
    if (!desktop.ClickMenuItem("WINDOW", "Timeline editor")) return false;
    TextMatch track;
    if (!desktop.WaitForText("Track 2", {}, 10s, &track)) return false;
    lane.row = track.box.Centre().y;
    lane.lanesLeft = track.box.x - 4 * 28 - 4 + 156 + 96 + 8;
    return true;
}
// The layer at point opened by a double-click, true once its node window shows its side panel.
// A loaded machine draws few frames a second: a double-click that fell apart into two clicks is
// given again.
inline bool OpenNodeWindowByDoubleClick(DesktopDriver& desktop, ScreenPoint point)
{
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (!desktop.DoubleClick(point)) return false;
        desktop.WaitFrames(10);
        if (desktop.WaitForText("Global variables", {}, 10s)) return true;
    }
    return false;
}

// The node window's title, the topmost place the layer's name is drawn (the lane's label lies
// lower); false when the name is nowhere.
inline bool FindNodeWindowTitle(DesktopDriver& desktop, const std::string& layer, TextMatch& title)
{
    const std::vector<TextMatch> titles = desktop.FindText(layer);
    if (titles.empty()) return false;
    title = titles.front();
    for (const TextMatch& t : titles)
        if (t.box.y < title.box.y) title = t;
    return true;
}
} // namespace vxtest
