// A show opened by the real program, run headless in remote-support mode, in a cluster: a canvas
// that only another machine shows is drawn here at the project's downsampling, and the log says
// so; a canvas shown here, and one that is never downsampled, keep their full size. An output
// mapped to no display is drawn at the same downsampling and logged the same way.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"

#include "core/util/Logger.h"
#include "core/util/GlFbo.h"
#include "stage/SceneRoot.h"
#include "stage/objects/Canvas.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string CanvasRecord(int id, const char* name, const char* extra)
{
    const std::string key = std::string(name) + "CanvasKeyAbcdefgh";
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 0, "Type": 0, "Name": ")" + name + R"(", "Data": {"Res": [1920, 1080], "VXId": )" +
           std::to_string(id + 100) + R"(, "Hash": ")" + key.substr(0, 16) + R"(", "Blocks": []})" + extra + "}";
}

// Machine "studio" at 10.0.0.2 besides this one; "Far" runs there only, "Kept" too but is never
// downsampled, "Here" runs everywhere. The output "Side" is mapped to no display.
std::string Show()
{
    return R"({
  "Version": "4.0.0-dev",
  "Vornet": {"Enabled": true},
  "Devices": {"Nodes": [],
    "VornetNodes": [{"DataAddr": "10.0.0.2", "SyncAddr": "10.0.0.2", "Name": "Studio", "MachineName": "studio",
                     "NodeRole": 1}]},
  "Viewport": {"Objects": [)" +
           CanvasRecord(7001, "Far", R"(, "AutoWorkMode": 1, "WorkOn": ["10.0.0.2"])") + "," +
           CanvasRecord(7002, "Kept", R"(, "AutoWorkMode": 1, "WorkOn": ["10.0.0.2"], "NeverDownsample": true)") + "," +
           CanvasRecord(7003, "Here", "") + R"(]},
  "Video.Output": {"Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Side", "Mapped": false, "vSync": false, "PosSize": [0, 0, 1920, 1080],
       "Blocks.Root": 7211, "Hash": "SideOutputKeyAbcd", "Blocks": []}]}
})";
}

// A few frames after the open, every canvas's framebuffer size is recorded and the run ends.
class DownsampleApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (recorded || !vxtest::ProjectOpenEnded(loading) || ++framesAfterOpen < 3) return;
        if (SceneRoot* root = GetSceneRoot())
            for (VCanvas* canvas : root->CanvasCollection.Items())
                if (const GlFboRef fbo = canvas ? canvas->CurrentFramebuffer() : nullptr)
                    sizes[canvas->Name.Text()] = {fbo->GetWidth(), fbo->GetHeight()};
        if (Logger* logger = GetLogger()) log = logger->WindowText();
        recorded = true;
        quit();
    }

    std::map<std::string, std::pair<int, int>> sizes;
    std::string log;
    bool recorded = false;

private:
    bool loading = false;
    int framesAfterOpen = 0;
};
}  // namespace

TEST(DownsampledCanvasRun, ACanvasOnlyAnotherMachineShowsIsDrawnSmallerHere)
{
    vxtest::ScopedAppFolders folders;
    const fs::path file = folders.Folder() / "show" / "Show.vx";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << Show();

    DownsampleApp app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataDownsample_" + std::to_string(getpid()), 600,
                                  {"-support", "-project", file.string()}), 0);
    ASSERT_TRUE(app.recorded) << "the project never finished opening";

    using Size = std::pair<int, int>;
    EXPECT_EQ(app.sizes["Far"], (Size{960, 540})) << "half size at the project's default downsampling";
    EXPECT_EQ(app.sizes["Kept"], (Size{1920, 1080}));
    EXPECT_EQ(app.sizes["Here"], (Size{1920, 1080}));
    EXPECT_NE(app.log.find("\"Far\" downsampled to 960 x 540 px"), std::string::npos) << app.log;
    EXPECT_EQ(app.log.find("\"Here\" downsampled"), std::string::npos);
    // Its first framebuffer is made at the smaller size, grown from none.
    EXPECT_NE(app.log.find("[Downsampled] \"Side\" upsampled to 960 x 540 px"), std::string::npos)
        << "an output mapped to no display is drawn at the preview downsampling, and says so\n"
        << app.log;
}
