// The delay of the Primary's outputs inside the real application, run headless: a canvas whose
// edit colour counts the frames is shown whole on one output; with "LatencyOnPrimary" D and a
// sync session standing in for the cluster (the outputs' session check answers yes), the output
// shows the canvas frame D frames before.
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/objects/Canvas.h"
#include "support/TestFolders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string ProjectOutputDelayBlockName()
{
    static std::atomic<int> counter{0};
    return "VXRunShDataOutputDelayTest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

std::string DelayProject(int delay)
{
    return std::string(R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Counter", "Override": 6, "Color": [0, 0, 0],
     "Data": {"Res": [64, 36], "VXId": 7101, "Hash": "CounterCanvasAbc", "Blocks": []}}]},
  "Video.Output": {"LatencyOnPrimary": )") +
           std::to_string(delay) + R"(, "Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Delayed", "Bound": true, "Mapped": true, "vSync": false,
       "HostAddr": "127.0.0.1", "PosSize": [0, 0, 64, 36], "Blocks.Root": 7211, "Hash": "DelayedOutputAbc",
       "Blocks": [{"VXId": 7221, "VXType": 20, "UlDock": [0, 0], "Resolution": [64, 36],
         "OwnerTag": "DelayedOutputAbc", "Input.VXId": 7101}]}]}
})";
}

// The red level of frame k: 4 k (mod 256), exact in eight bits.
int Level(int k) { return (k % 64) * 4; }

int ReadRed(const NodeTextureRef& texture)
{
    if (!texture) return -1;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetId(), 0);
    unsigned char pixel[4] = {0, 0, 0, 0};
    // Read in the middle of the frame, through a framebuffer of its own: on the software GL a
    // loaded machine could hand back the texture as it was before this frame's clear was
    // rasterised, so the read waits until the GL has done its work.
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(texture->GetWidth() / 2, texture->GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixel[0];
}

class CountingApp : public Vorexa4App
{
public:
    std::vector<std::pair<int, int>> shown;  // (frame counter k, red level shown after frame k)

    void update() override
    {
        ProjectManager* pm = GetProjectManager();
        VideoOutputController* maps = GetVideoOutputController();
        const bool ready = pm && maps && !pm->IsLoading() && !maps->Outputs.empty() && maps->Outputs[0]->HasWindow();
        VCanvas* canvas = ready ? AsCanvas(FindObjectById(7001)) : nullptr;
        if (canvas)
        {
            maps->Environment.vorsyncSessionActive = [] { return true; };
            canvas->Color.SetSilently(glm::vec3(static_cast<float>(Level(mCounter)) / 255.0f, 0.0f, 0.0f));
        }
        Vorexa4App::update();
        if (!canvas) return;
        shown.emplace_back(mCounter, ReadRed(maps->Outputs[0]->GetDelayedTexture()));
        if (++mCounter == 60) quit();
    }

private:
    int mCounter = 0;
};

int SteadyLag(const std::vector<std::pair<int, int>>& shown)
{
    if (shown.size() < 30) return -1;
    int lag = -1;
    for (size_t i = 20; i < shown.size(); ++i)
    {
        const auto [k, red] = shown[i];
        int found = -1;
        for (int d = 0; d <= 10 && found < 0; ++d)
            if (k - d >= 0 && Level(k - d) == red) found = d;
        if (found < 0 || (lag >= 0 && found != lag)) return -1;
        lag = found;
    }
    return lag;
}

int RunCounting(int delay)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    const fs::path file = folders.Folder() / "delay" / "Delay.vx";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << DelayProject(delay);
    CountingApp app;
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName(ProjectOutputDelayBlockName());
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "900", "-project", file.string()};
    vxapp::ReadAppLayerOptions(settings);
    EXPECT_EQ(app.run(settings), 0);
    // The output names 127.0.0.1: that is this machine whatever adapters it has, so the output
    // opens its window here and the counted frames begin.
    EXPECT_GE(app.shown.size(), 30u) << "the output at 127.0.0.1 did not open its window on this machine";
    return SteadyLag(app.shown);
}
}  // namespace

TEST(ProjectOutputDelay, WithTheDelaySetToDTheOutputShowsTheCanvasFrameDFramesBefore)
{
    const int undelayed = RunCounting(0);
    ASSERT_GE(undelayed, 0) << "the output does not follow the canvas steadily";
    EXPECT_EQ(undelayed, 0);
    for (int d : {1, 3, 8}) EXPECT_EQ(RunCounting(d), undelayed + d) << "LatencyOnPrimary " << d;
}
