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
// (The driver's double-click fails by itself when the program did not take it as one.)
inline bool OpenNodeWindowByDoubleClick(DesktopDriver& desktop, ScreenPoint point)
{
    using namespace std::chrono_literals;
    return desktop.DoubleClick(point) && desktop.WaitForText("Global variables", {}, 30s);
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
