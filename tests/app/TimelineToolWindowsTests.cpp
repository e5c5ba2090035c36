// The timeline tool windows open in the running program: through the real start-up, the Window
// menu's way of showing a tool window brings up "Cue list", "Index manager", "Timecode
// monitor", "Properties" and "Performance", and each is drawn in the frames that follow.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "core/util/ObjectHousekeeping.h"
#include "support/TestFolders.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include <unistd.h>

namespace
{
constexpr int kWindows[] = {18, 35, 40, 21, 13};

class ToolWindowProbe : public Vorexa4App
{
public:
    // One window at a time (windows docked together show only their selected tab): shown on
    // one frame, looked at two frames later.
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        const int step = updates - 2;
        if (step < 0 || step / 3 >= static_cast<int>(std::size(kWindows))) return;
        const int index = kWindows[step / 3];
        WindowRegistryEntry* entry = RegistryEntry(index);
        if (!entry || !entry->window) return;
        if (step % 3 == 0)
        {
            shown[index] = ShowToolWindow(index);
            entry->window->windowPosition = glm::vec2(-1.0f, -1.0f);
        }
        if (step % 3 == 2)
        {
            open[index] = entry->window->open;
            drawn[index] = entry->window->windowPosition != glm::vec2(-1.0f, -1.0f);
            // The body filled the window: an empty tool window has no content height.
            if (ImGuiContext* context = ImGui::GetCurrentContext())
                for (ImGuiWindow* window : context->Windows)
                    if (std::string(window->Name).rfind(entry->title, 0) == 0)
                        contentHeight[index] = std::max(contentHeight[index], window->ContentSize.y);
        }
    }
    int updates = 0;
    bool shown[64] = {};
    bool open[64] = {};
    bool drawn[64] = {};
    float contentHeight[64] = {};
};
} // namespace

TEST(TimelineToolWindows, EachOpensFromTheWindowMenuAndIsDrawn)
{
    vxtest::ScopedAppFolders folders;
    ToolWindowProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataToolWindows_" + std::to_string(getpid()), 20), 0);
    for (int index : kWindows)
    {
        EXPECT_TRUE(app.shown[index]) << index;
        EXPECT_TRUE(app.open[index]) << index;
        EXPECT_TRUE(app.drawn[index]) << index;
        EXPECT_GT(app.contentHeight[index], 40.0f) << index;
    }
}
