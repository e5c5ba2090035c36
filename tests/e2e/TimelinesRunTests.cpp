// Timelines in the running program: a project of two timeline groups whose timelines play on
// open (and go on playing: their behaviour on open is Play too) is loaded headless; the
// "TIMELINES" window shows a strip per timeline with its sections and playhead, and the log
// shows every timeline entering Play.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using Image = vxtest::PngImage;

// Sections of the "Stage" group are blue, those of the "Foyer" group magenta, so that each
// group's strips can be told apart in the picture. The timelines last longer than any run of
// the program does, so none of them
// reaches its end while the picture is taken.
const char* kTimelinesProject = R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Scroll": true, "Editor.Zoom": 10.0, "Editor.Pan": 0.0},
  "Groups": [
    {"VXId": 5001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 5002, "VXType": 19, "Name": "Show A", "Duration": 3600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1, "PlayOnOpenTime": 0.0, "WinPanUni": [-5.0, -600.0], "Zoom": 12.0,
       "Sections": [
         {"VXId": 5003, "VXType": 31, "Name": "Intro", "Timeline": 5002, "Pos": [0.0, 20.0, 0.0], "Color": [0.1, 0.3, 0.95]},
         {"VXId": 5004, "VXType": 31, "Name": "Main", "Timeline": 5002, "Pos": [20.0, 40.0, 0.0], "Color": [0.1, 0.3, 0.95]}]},
      {"VXId": 5005, "VXType": 19, "Name": "Show B", "Duration": 3600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1, "Sections": [
         {"VXId": 5006, "VXType": 31, "Name": "Only", "Timeline": 5005, "Pos": [0.0, 3600.0, 0.0], "Color": [0.1, 0.3, 0.95]}]}]},
    {"VXId": 5010, "VXType": 38, "Name": "Foyer", "Timelines": [
      {"VXId": 5011, "VXType": 19, "Name": "Loop C", "Duration": 3600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1, "Sections": [
         {"VXId": 5012, "VXType": 31, "Name": "Ambient", "Timeline": 5011, "Pos": [0.0, 3600.0, 0.0], "Color": [0.9, 0.1, 0.8]}]}]}
  ],
  "Focused": 5002
})";

// One timeline that plays its first section and pauses at its end, with a layer on the way.
const char* kCueProject = R"({
  "Version": "4.0.0-dev",
  "Groups": [
    {"VXId": 5010, "VXType": 38, "Name": "Foyer", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Cue D", "Duration": 20.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 3, "StartWarmup": 1.0, "StopCooldown": 1.0,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
       "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Greeter", "Timeline": 5020, "Pos": [0.5, 0.0], "Size": 2.0}],
       "Sections": [
         {"VXId": 5023, "VXType": 31, "Name": "Doors", "Timeline": 5020, "Pos": [0.0, 4.0, 0.0], "Color": [0.9, 0.1, 0.8]},
         {"VXId": 5024, "VXType": 31, "Name": "Walk", "Timeline": 5020, "Pos": [4.0, 16.0, 0.0], "Color": [0.9, 0.1, 0.8]}]}]}
  ],
  "Focused": 5020
})";

// Waits until the run has logged text, in the program-data log or in the project's own; false
// when the bound passed or the run ended.
bool WaitForLine(vxtest::ProgramRun& run, const fs::path& project, const char* text)
{
    return run.WaitForLogHereOrIn(project / "Logs", text, 180s);
}

struct Rgb
{
    int r, g, b;
};

constexpr Rgb kPlayheadColour{166, 217, 46};

// True when the pixel is the colour, or the colour blended with the modal dimming (the style's
// dark grey at half strength) at any strength up to the full one.
bool UnderTheExitDimming(Rgb pixel, Rgb colour)
{
    constexpr Rgb dim{20, 20, 26};
    constexpr double fullStrength = 0.5;
    constexpr int tolerance = 12;
    // How far along the blend the green channel, the colour's brightest, puts the pixel.
    const double t = std::clamp(double(colour.g - pixel.g) / double(colour.g - dim.g), 0.0, fullStrength);
    auto near = [t](int value, int from, int to) { return std::abs(value - (from + t * (to - from))) < tolerance; };
    return near(pixel.r, colour.r, dim.r) && near(pixel.g, colour.g, dim.g) && near(pixel.b, colour.b, dim.b);
}

std::vector<int> AllRows(const Image& image)
{
    std::vector<int> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) rows[static_cast<size_t>(y)] = y;
    return rows;
}

template <class Test>
int CountPixels(const Image& image, const std::vector<int>& rows, Test test)
{
    int count = 0;
    for (int y : rows)
        for (int x = 0; x < image.width; ++x)
        {
            const unsigned char* p = image.At(x, y);
            if (test(Rgb{p[0], p[1], p[2]})) ++count;
        }
    return count;
}
}  // namespace

TEST(ProgramTimelines, TwoGroupsPlayOnOpenAndTheirStripsAreShown)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Show";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Show.vx", kTimelinesProject);

    // The timelines play on against the clock: the run ends once all three have entered Play
    // and the playheads have had some frames to leave their strips' starts.
    const fs::path markFile = run.Folder().Path() / "frame-mark";
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (project / "Show.vx").string(),
                           "-screenshot", shots.string(), "-FrameMark", markFile.string()}));
    for (const char* line : {"\"Show A\" entered Play state", "\"Show B\" entered Play state",
                             "\"Loop C\" entered Play state"})
        EXPECT_TRUE(WaitForLine(run, project, line)) << line << "\n" << run.LatestLog();
    EXPECT_TRUE(run.WaitForFramesAfterLoad(markFile, 30, 60s)) << "the program stopped drawing";
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    for (const char* line : {"\"Show A\" entered Play state", "\"Show B\" entered Play state",
                             "\"Loop C\" entered Play state"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    const Image image = vxtest::LoadPng(shots / "window_0.png");
    ASSERT_TRUE(image.pixels) << "no readable window_0.png in " << shots;
    // The section quads of both groups, blended over the window's dark background.
    auto blueSection = [](Rgb p) { return p.b > p.r + 60 && p.b > p.g + 30 && p.b > 90; };
    auto magentaSection = [](Rgb p) { return p.r > p.g + 60 && p.b > p.g + 60; };
    EXPECT_GT(CountPixels(image, AllRows(image), blueSection), 400) << "no strips of the first group";
    EXPECT_GT(CountPixels(image, AllRows(image), magentaSection), 150) << "no strip of the second group";
    // The playheads: bars in the playhead colour over the strips. Only the strips' rows are
    // searched, since the menu bar's status boxes are drawn in the same green. The picture is the
    // last frame before the program ends, and the signal's close shows "Exiting..." over a
    // dimmed window, the darker the longer that frame took: a playhead pixel may be the colour
    // under the dimming, up to its full strength.
    std::vector<int> stripRows;
    for (int y = 0; y < image.height; ++y)
        if (CountPixels(image, {y}, [&](Rgb p) { return blueSection(p) || magentaSection(p); }) >= 50)
            stripRows.push_back(y);
    const int playhead =
        CountPixels(image, stripRows, [](Rgb p) { return UnderTheExitDimming(p, kPlayheadColour); });
    // Three strips and the section editor's one, each crossed by its playhead, give over 80.
    EXPECT_GT(playhead, 40) << "no playhead drawn over the strips (" << stripRows.size() << " rows of strips)";
}

TEST(ProgramTimelines, ATimelineRunsItsLayerAndPausesAtTheEndOfItsSection)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Cue";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Cue.vx", kCueProject);

    // The section's end comes on the clock: the run ends once both chains have their last line.
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (project / "Cue.vx").string()}));
    for (const char* line : {"\"Cue D\" entered Pause state", "\"Greeter\" entered inactive state"})
        EXPECT_TRUE(WaitForLine(run, project, line)) << line << "\n" << run.LatestLog();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    // Two chains of lines, each in order; how they interleave depends on how soon the load
    // finishes against the playhead.
    const std::vector<std::vector<const char*>> chains = {
        {"\"Cue D\" entered Play section then pause state", "\"Cue D\" reached end of \"Doors\"",
         "\"Cue D\" triggering pause", "\"Cue D\" entered Pause state"},
        {"\"Greeter\" entered active state", "\"Greeter\" entered inactive state"}};
    for (const auto& chain : chains)
    {
        size_t at = 0;
        for (const char* line : chain)
        {
            const size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
            if (found != std::string::npos) at = found;
        }
    }
}
