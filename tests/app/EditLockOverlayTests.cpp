// The main window of the real program, headless: with editing disabled on this machine a frame
// in palette colour 0 runs round the whole window, and while the Performance window is open the
// stage picture's render is timed under "Draw viewport".
#include "app/PerformanceMonitor.h"
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"

#include "cluster/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "platform_app/AppWindow.h"
#include "support/TestFolders.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
// Once the project is open: editing disabled and the Performance window open; a few frames
// later the main window's shown frame and the slots' samples are kept, and the program quits.
class EditLockApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (done || !vxtest::ProjectOpenEnded(loading)) return;
        if (frames == 0)
        {
            if (auto* local = dynamic_cast<VorexaDeviceNode*>(GetLocalMachine())) local->info.DisabledEdit = locked;
            if (WindowRegistryEntry* performance = RegistryEntry(Window_Performance); performance && performance->window)
                performance->window->open = true;
        }
        if (++frames < 12) return;
        if (vxapp::AppWindow* window = getWindow()) window->ReadShownFrame(shown);
        if (PerformanceMonitor* monitor = Performance())
        {
            viewportSamples = monitor->GetSlot(PerformanceMonitor::Slot_DrawViewport).stats.CopyWindow().size();
            windowSamples = monitor->GetSlot(PerformanceMonitor::Slot_DrawWindows).stats.CopyWindow().size();
        }
        frame = UiPalette.packed[0];
        done = true;
        quit();
    }

    bool locked = true;
    bool done = false;
    vxapp::WindowImage shown;
    size_t viewportSamples = 0, windowSamples = 0;
    ImU32 frame = 0;

private:
    bool loading = false;
    int frames = 0;
};

// The pixel matches the colour (ImGui's packing: red in the low byte).
bool IsColour(const vxapp::WindowImage& image, int x, int y, ImU32 colour)
{
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(image.rgba[at + c]) - int((colour >> (8 * c)) & 0xFF)) > 2) return false;
    return true;
}
}  // namespace

TEST(EditLockOverlay, AMachineThatMayNotEditIsFramedAndTheViewportRenderIsTimed)
{
    for (bool locked : {true, false})
    {
        vxtest::ScopedAppFolders folders;
        const fs::path file = folders.Folder() / "show" / "Show.vx";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << R"({"Version": "4.0.0-dev", "Viewport": {"Objects": []}})";
        EditLockApp app;
        app.locked = locked;
        ASSERT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", file, "VXRunShDataEditLock"), 0);
        ASSERT_TRUE(app.done) << "the project never finished opening";
        const vxapp::WindowImage& image = app.shown;
        ASSERT_GT(image.width, 16);
        ASSERT_GT(image.height, 16);
        // Midway down each side, inside the 8 pixels of the frame.
        const int midY = image.height / 2, midX = image.width / 2;
        const std::array<std::array<int, 2>, 4> edges{{{2, midY}, {image.width - 3, midY}, {midX, image.height - 3}, {5, midY}}};
        for (const auto& p : edges)
            EXPECT_EQ(IsColour(image, p[0], p[1], app.frame), locked) << (locked ? "locked" : "free") << " at " << p[0] << ", " << p[1];
        EXPECT_GT(app.viewportSamples, 0u) << "the stage picture's render is timed";
        EXPECT_GT(app.windowSamples, 0u);
    }
}
