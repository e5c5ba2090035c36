// A show saved by the built program opens again in it and plays as it was made: a layer whose
// Checkerboard goes through a Render texture node into a canvas, run headless, saves a copy of
// itself (Save project file); the copy, run again, draws the same canvas pixel for pixel and
// saves the same file. A timeline that opens paused still runs its layers' content: only its
// playhead stands still.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

// Left half black, right half white, on a 64 x 36 canvas shown on an output; the layer's
// program saves the project into copy once its picture is drawn.
std::string CheckerShow(const fs::path& copy, bool paused)
{
    const std::string save = Node(4, 159, "Save project file", 720.0f, vxtest::LifePins(4, "Saveaa"),
                                  Pin(4, "SaveaaPathAaaaaa", 4, "File path", false, vxtest::StringValue(copy.string())),
                                  "");
    std::string text = vxtest::CanvasOnOutputShow(
        64, 36,
        vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, 64, 36, 2, 1) + "," +
            vxtest::RenderTextureNode(3, "Render", "7001") + "," + save,
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "CheckerOutputAaa", "RenderTextureAaa") +
            "," + Wire(12, "RenderOutLifeAaa", "SaveaaInLifeAaaa"));
    if (paused)
    {
        // What a new timeline does on open: nothing plays until someone presses play.
        const std::string playing = R"("PlayOnOpen": true, "BehOnOpen": 1)";
        text.replace(text.find(playing), playing.size(), R"("PlayOnOpen": false, "BehOnOpen": 2)");
    }
    return text;
}

// The canvas picture shows the two halves.
void ExpectChecker(const vxtest::PngImage& canvas, const std::string& what)
{
    ASSERT_TRUE(canvas.pixels) << what << ": no canvas picture";
    ASSERT_EQ(canvas.width, 64) << what;
    ASSERT_EQ(canvas.height, 36) << what;
    const unsigned char* left = canvas.At(16, 18);
    const unsigned char* right = canvas.At(48, 18);
    EXPECT_LT(left[0] + left[1] + left[2], 30) << what << ": the left half is not black";
    EXPECT_GT(right[0] + right[1] + right[2], 700) << what << ": the right half is not white";
}

struct Played
{
    std::string log;
    vxtest::PngImage canvas;
};

Played RunShow(const fs::path& project, const fs::path& shots)
{
    vxtest::ProgramRun run;
    Played played;
    // The save node waits its first second; a loaded machine may draw these frames slowly.
    const bool ended = run.Run({"-headless", "-frames", "240", "-project", project.string(), "-screenshot",
                                shots.string()},
                               180s);
    played.log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    EXPECT_TRUE(ended) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    played.canvas = vxtest::LoadPng(shots / "Pattern.png");
    return played;
}
}  // namespace

TEST(SavedShowRun, ASavedShowOpensAgainAndDrawsTheSamePictureAndSavesTheSameFile)
{
    vxtest::ProgramRun folder;
    const fs::path show = folder.Folder().Path() / "Show";
    fs::create_directories(show);
    const fs::path copy = show / "Copy.vx";
    vxtest::WriteFile(show / "Show.vx", CheckerShow(copy, false));

    const Played first = RunShow(show / "Show.vx", folder.Folder().Path() / "first");
    ExpectChecker(first.canvas, "the hand-written show");
    ASSERT_TRUE(fs::exists(copy)) << first.log.substr(0, 4000);
    // The copy is this build's: its version and its numbering of the pin types (the Mapping
    // pin that the hand-written file of an older build stored as 88 is 89 now).
    EXPECT_EQ(vxtest::Jq(".Version | startswith(\"4.5.2\")", copy), "true");
    EXPECT_EQ(vxtest::Jq("[.. | objects | select(.Type == 5 and has(\"Inputs\")) | .Inputs[0] | [.Type, .Data.Parent]]",
                         copy),
              "[[89,7001]]");
    // What a save writes besides the show itself: its time, the folders found beside the file
    // (opening a project makes them), the timeline editor's view, which follows the playhead,
    // the name of the project this machine's entry was saved from, and the texture senders it had
    // found by then (other programs' senders on this computer come and go).
    const std::string withoutRunState = "del(.Timestamp, .RAssets) | del(.. | .WinPanUni?) | "
                                        "del(.Devices.VornetNodes[0].Project?, .Devices.VornetNodes[0].\"SPOUT0In+Out\"?)";
    const std::string saved = vxtest::Jq(withoutRunState, copy);

    const Played second = RunShow(copy, folder.Folder().Path() / "second");
    ExpectChecker(second.canvas, "the saved copy");
    ASSERT_TRUE(first.canvas.pixels && second.canvas.pixels);
    EXPECT_EQ(std::memcmp(first.canvas.pixels.get(), second.canvas.pixels.get(), 64u * 36u * 4u), 0)
        << "the copy draws another picture";
    // The copy saved itself again: the same show.
    EXPECT_EQ(vxtest::Jq(withoutRunState, copy), saved);
}

TEST(SavedShowRun, APausedTimelineStillDrawsItsLayersIntoTheCanvas)
{
    vxtest::ProgramRun folder;
    const fs::path show = folder.Folder().Path() / "Show";
    fs::create_directories(show);
    vxtest::WriteFile(show / "Show.vx", CheckerShow(show / "Copy.vx", true));
    const Played played = RunShow(show / "Show.vx", folder.Folder().Path() / "shots");
    EXPECT_NE(played.log.find("set to \"Pause\""), std::string::npos) << played.log.substr(0, 4000);
    ExpectChecker(played.canvas, "the paused show");
}
