// The timeline tool windows open in the running program: through the real start-up, the Window
// menu's way of showing a tool window brings up "Cue list", "Index manager", "Timecode
// monitor", "Properties" and "Performance", and each is drawn in the frames that follow.
#include "app/Vorexa4App.h"
#include "core/util/ObjectHousekeeping.h"
#include "support/TestFolders.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
constexpr int kWindows[] = {18, 35, 40, 21, 13};

class ToolWindowProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 2)
            for (int index : kWindows)
            {
                shown[index] = ShowToolWindow(index);
                if (WindowRegistryEntry* entry = RegistryEntry(index); entry && entry->window)
                    entry->window->windowPosition = glm::vec2(-1.0f, -1.0f);
            }
        if (updates == 5)
            for (int index : kWindows)
                if (WindowRegistryEntry* entry = RegistryEntry(index); entry && entry->window)
                {
                    open[index] = entry->window->open;
                    drawn[index] = entry->window->windowPosition != glm::vec2(-1.0f, -1.0f);
                }
    }
    int updates = 0;
    bool shown[64] = {};
    bool open[64] = {};
    bool drawn[64] = {};
};
} // namespace

TEST(TimelineToolWindows, EachOpensFromTheWindowMenuAndIsDrawn)
{
    vxtest::ScopedAppFolders folders;
    ToolWindowProbe app;
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName("VXRunShDataToolWindows_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "7"};
    vxapp::ReadAppLayerOptions(settings);
    ASSERT_EQ(app.run(settings), 0);
    for (int index : kWindows)
    {
        EXPECT_TRUE(app.shown[index]) << index;
        EXPECT_TRUE(app.open[index]) << index;
        EXPECT_TRUE(app.drawn[index]) << index;
    }
}
