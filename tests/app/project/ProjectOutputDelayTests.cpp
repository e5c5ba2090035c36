// The delay of the Primary's outputs inside the real application, run headless: a canvas whose
// edit colour counts the frames is shown whole on one output; with "LatencyOnPrimary" D and a
// sync session standing in for the cluster (the outputs' session check answers yes), the output
// shows the canvas frame D frames before, and with -LogOutputPictures it logs so.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/util/AppHooks.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/objects/Canvas.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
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
    std::map<long long, int> levels;         // the canvas's red level by application frame

    void update() override
    {
        ProjectManager* pm = GetProjectManager();
        VideoOutputController* maps = GetVideoOutputController();
        const bool ready = pm && maps && !pm->IsLoading() && !maps->Outputs.empty() && maps->Outputs[0]->HasWindow();
        VCanvas* canvas = ready ? AsCanvas(FindObjectById(7001)) : nullptr;
        if (canvas)
        {
            maps->Environment.vorsyncSessionActive = [] { return true; };
            maps->Environment.frameFromSession = [] { return true; };
            canvas->Color.SetSilently(glm::vec3(static_cast<float>(Level(mCounter)) / 255.0f, 0.0f, 0.0f));
            levels[ApplicationFrameNumber()] = Level(mCounter);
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

struct CountingRun
{
    std::vector<std::pair<int, int>> shown;
    std::map<long long, int> levels;
    std::string log;  // every log of the run
};

CountingRun RunCountingApp(int delay, const std::vector<std::string>& options = {})
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    const fs::path file = folders.Folder() / "delay" / "Delay.vx";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << DelayProject(delay);
    CountingRun run;
    {
        CountingApp app;
        std::vector<std::string> arguments = {"-project", file.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("OutputDelayTest"),
                                      900, arguments),
                  0);
        // The output names 127.0.0.1: that is this machine whatever adapters it has, so the
        // output opens its window here and the counted frames begin.
        EXPECT_GE(app.shown.size(), 30u) << "the output at 127.0.0.1 did not open its window on this machine";
        run.shown = app.shown;
        run.levels = app.levels;
    }
    run.log = vxtest::ReadLogFilesBelow(folders.Folder().Path());
    return run;
}

int RunCounting(int delay) { return SteadyLag(RunCountingApp(delay).shown); }
}  // namespace

TEST(ProjectOutputDelay, WithTheDelaySetToDTheOutputShowsTheCanvasFrameDFramesBefore)
{
    const int undelayed = RunCounting(0);
    ASSERT_GE(undelayed, 0) << "the output does not follow the canvas steadily";
    EXPECT_EQ(undelayed, 0);
    for (int d : {1, 3, 8}) EXPECT_EQ(RunCounting(d), undelayed + d) << "LatencyOnPrimary " << d;
}

// -LogOutputPictures: every frame the output window shows is logged with the frame its picture
// was rendered in, marked as the session's frame while the cluster says so, and the colours
// read back from the window's middle row: with the delay D, the canvas colour of frame N - D.
TEST(ProjectOutputDelay, EachShownFrameIsLoggedWithTheFrameItsPictureWasRenderedInAndItsColours)
{
    for (int d : {0, 3})
    {
        const CountingRun run = RunCountingApp(d, {"-LogOutputPictures"});
        const std::string tag = "][Output picture] \"Delayed\" at frame ";
        int checked = 0;
        std::istringstream lines(run.log);
        for (std::string line; std::getline(lines, line);)
        {
            const size_t at = line.find(tag);
            if (at == std::string::npos) continue;
            const long long shownAt = std::atoll(line.c_str() + at + tag.size());
            const std::string of = " shows the picture of Vorsync frame ";
            const size_t picture = line.find(of);
            // Until the first counted frame is D frames old there is nothing of it to show.
            if (picture == std::string::npos || run.levels.find(shownAt - d) == run.levels.end() ||
                run.levels.begin()->first + 20 > shownAt - d)
                continue;
            const long long rendered = std::atoll(line.c_str() + picture + of.size());
            EXPECT_EQ(rendered, shownAt - d) << line;
            char colour[8];
            std::snprintf(colour, sizeof colour, "%02x0000", run.levels.at(rendered));
            std::string expected;
            for (int i = 0; i < 16; ++i) expected += (i ? " " : "") + std::string(colour);
            EXPECT_EQ(line.substr(line.find(": ", picture) + 2), expected) << line;
            ++checked;
        }
        EXPECT_GE(checked, 20) << "LatencyOnPrimary " << d << "\n" << run.log.substr(0, 3000);
    }
}
