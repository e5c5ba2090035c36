// A show made from nothing in the built desktop program, as a new user makes one, with real X
// input on a machine set up by scripts/setup alone: FILE > New, a Full HD canvas from the
// canvas maps' pane menu, a blank layer at the start of the timeline's lane, its node window by
// a double-click, a Checkerboard and a Render texture added with Shift+A and their names, the
// Checkerboard's output wired to the Render texture's "Texture" and the Tick's Run to its life
// pin, its "Mapping" set to the canvas, FILE > Save answered in zenity's dialog, and Quit. The saved file run headless draws
// the checkerboard into the canvas's picture; opened again in the desktop program, the layer's
// node window shows the same two nodes, wired, with the canvas as their mapping.
#include "e2e/CanvasMapsWindow.h"
#include "e2e/DesktopDriver.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// The lane of "Track 1": its row and the x of time 0 (8 pixels left of the time ruler's
// "00:00:00" under the lanes).
bool FindLane(vxtest::DesktopDriver& desktop, int& row, int& timeZero)
{
    vxtest::TextMatch track;
    if (!desktop.WaitForText("Track 1", {}, 30s, &track)) return false;
    row = track.box.Centre().y;
    // Below the lanes stand other times as well (a section's "[00:00:00:00]", the transport's
    // clock): the ruler's first label is the "00:00:00" with the ruler's next label, "00:05:00",
    // on its own row. The ruler's label stands right of the playhead's handle, which touches its
    // first digit: a looser match, and the leftmost one on that row ("00:05:00" differs from it
    // by a digit and may match as well).
    const vxtest::PngImage shot = desktop.Screenshot();
    const vxtest::ScreenBox below{track.box.x, row, 1400, 200};
    const std::vector<vxtest::TextMatch> next = vxtest::FindText(shot, "00:05:00", below, 0.9);
    vxtest::TextMatch zero;
    for (const vxtest::TextMatch& m : vxtest::FindText(shot, "00:00:00", below, 0.85))
    {
        const bool onRuler = std::any_of(next.begin(), next.end(), [&](const vxtest::TextMatch& n) {
            return std::abs(n.box.y - m.box.y) <= 2 && n.box.x > m.box.x + m.box.w;
        });
        if (onRuler && (zero.score == 0.0 || m.box.x < zero.box.x)) zero = m;
    }
    timeZero = zero.box.x - 8;
    return zero.score > 0.0 && zero.box.y > row;
}

// A label in a node, the best match within the box. Nodes are drawn at the canvas's zoom: in a
// new view their text stands about 11 pixels high, the titles light on the node's colour.
bool FindNodeText(const vxtest::PngImage& shot, const std::string& label, vxtest::ScreenBox within,
                  vxtest::TextMatch& found)
{
    found = {};
    // The text face at the canvas zoom levels near the first one (8), then the older guesses.
    for (float pixels : {8 * 1.4f, 7 * 1.4f, 9 * 1.4f, 10.5f, 11.0f, 11.5f})
        for (const vxtest::TextMatch& m : vxtest::FindText(shot, label, within, 0.75, pixels))
            if (m.score > found.score) found = m;
    return found.score > 0.0;
}

// Where the two nodes' labels stand in the node window.
struct NodeLabels
{
    vxtest::TextMatch checkerboard, render, output, texture, mapping, tick, run;
};
// The label not found, or empty when all were.
std::string FindNodeLabels(const vxtest::PngImage& shot, const vxtest::TextMatch& title, NodeLabels& labels)
{
    const vxtest::ScreenBox canvas{title.box.x - 20, title.box.y, 1100, 760};
    if (!FindNodeText(shot, "Checkerboard", canvas, labels.checkerboard)) return "Checkerboard";
    if (!FindNodeText(shot, "Render Texture", canvas, labels.render)) return "Render Texture";
    const vxtest::ScreenBox checker{labels.checkerboard.box.x - 10, labels.checkerboard.box.y, 260, 120};
    const vxtest::ScreenBox render{labels.render.box.x - 20, labels.render.box.y + 8, 220, 60};
    if (!FindNodeText(shot, "Output", checker, labels.output)) return "Output";
    if (!FindNodeText(shot, "Texture", render, labels.texture)) return "Texture";
    if (!FindNodeText(shot, "Mapping", render, labels.mapping)) return "Mapping";
    if (!FindNodeText(shot, "Tick", canvas, labels.tick)) return "Tick";
    const vxtest::ScreenBox tick{labels.tick.box.x - 10, labels.tick.box.y + 8, 120, 30};
    if (!FindNodeText(shot, "Run", tick, labels.run)) return "Run";
    return {};
}

// The canvas's picture holds a checkerboard of 16 x 9 squares, black at the top left.
void ExpectCheckerboard(const vxtest::PngImage& picture)
{
    ASSERT_TRUE(picture.pixels) << "no picture of the canvas";
    ASSERT_EQ(picture.width, 1920);
    ASSERT_EQ(picture.height, 1080);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const unsigned char* p = picture.At(x * 120 + 60, y * 120 + 60);
            const int sum = p[0] + p[1] + p[2];
            if ((x + y) % 2 == 0)
                EXPECT_LT(sum, 30) << "square " << x << ", " << y << " is not black";
            else
                EXPECT_GT(sum, 700) << "square " << x << ", " << y << " is not white";
        }
}
}  // namespace

TEST(ShowFromScratchDesktopRun, AShowMadeSavedAndQuitDrawsItsCanvasHeadlessAndOpensAgainAsItWasMade)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    ASSERT_EQ(::access("/usr/bin/zenity", X_OK), 0) << "scripts/setup installs zenity";
    vxtest::DesktopDriver desktop;
    const fs::path home = desktop.Program().Folder().Path() / "home";
    fs::create_directories(home);
    desktop.SetProgramWrapper({"/usr/bin/env", "HOME=" + home.string()});
    const fs::path shots = desktop.Program().Folder().Path();
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Timeline 1", {}, 60s)) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "New")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("New project?", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Yes")) << desktop.Error();
    for (int i = 0; i < 50 && !desktop.FindText("New project?").empty(); ++i) desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.FindText("New project?").empty()) << "the question stayed";
    desktop.WaitFrames(10);

    // The canvas: the CANVASES pane's menu, "Full HD".
    vxtest::TextMatch pane;
    ASSERT_TRUE(vxtest::OpenCanvasMaps(desktop, pane)) << desktop.Error();
    ASSERT_TRUE(desktop.RightClick({pane.box.x + 10, pane.box.y + pane.box.h + 25})) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Full HD")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Canvas 1", {pane.box.x, pane.box.y, 900, 600}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Canvas maps")) << desktop.Error();
    desktop.WaitFrames(5);

    // The layer: the lane's menu just left of time 0 puts a blank layer at the start.
    int row = 0, timeZero = 0;
    ASSERT_TRUE(FindLane(desktop, row, timeZero)) << desktop.Error();
    ASSERT_TRUE(desktop.RightClick({timeZero - 6, row})) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Blank Layer")) << desktop.Error();
    desktop.WaitFrames(10);
    // The layer starts at the lane's start.
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {timeZero + 15, row})) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, "Layer 1", title)) << desktop.Error();

    // The nodes, each by Shift+A over the empty canvas, its name and Return.
    for (const auto& [dx, typed] : {std::pair{250, "checkerboard"}, std::pair{600, "render texture"}})
    {
        ASSERT_TRUE(desktop.MoveTo({title.box.x + dx, title.box.y + 250})) << desktop.Error();
        desktop.WaitFrames(5);
        ASSERT_TRUE(desktop.Key("shift+a")) << desktop.Error();
        desktop.WaitFrames(10);
        ASSERT_TRUE(desktop.Type(typed)) << desktop.Error();
        desktop.WaitFrames(10);
        ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
        desktop.WaitFrames(10);
    }
    NodeLabels made;
    ASSERT_EQ(FindNodeLabels(desktop.Screenshot(shots / "nodes.png"), title, made), "") << "not in the node window";

    // The wires: from the pin right of "Output" to the pin left of "Texture", and from the
    // Tick's "Run" to the Render texture's life pin, left of its title, so that it draws each frame.
    const vxtest::ScreenPoint output{made.output.box.x + made.output.box.w + 9, made.output.box.Centre().y};
    const vxtest::ScreenPoint texture{made.texture.box.x - 9, made.texture.box.Centre().y};
    ASSERT_TRUE(desktop.Drag(output, texture, 12)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("1 connection", {title.box.x - 20, title.box.y, 400, 120}, 10s))
        << desktop.Error();
    const vxtest::ScreenPoint run{made.run.box.x + made.run.box.w + 14, made.run.box.Centre().y};
    const vxtest::ScreenPoint life{made.render.box.x - 10, made.render.box.Centre().y};
    ASSERT_TRUE(desktop.Drag(run, life, 12)) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(shots / "wired.png");
    ASSERT_TRUE(desktop.WaitForText("2 connections", {title.box.x - 20, title.box.y, 400, 120}, 10s))
        << desktop.Error();

    // The mapping: the combo right of "Mapping" lists the canvas.
    ASSERT_TRUE(desktop.Click({made.mapping.box.x + made.mapping.box.w + 30, made.mapping.box.Centre().y}))
        << desktop.Error();
    desktop.WaitFrames(5);
    // Its list is drawn at the node's size, below the combo.
    vxtest::TextMatch listed;
    ASSERT_TRUE(FindNodeText(desktop.Screenshot(shots / "combo.png"), "Canvas 1",
                             {made.mapping.box.x, made.mapping.box.y, 400, 200}, listed))
        << "the canvas is not listed";
    ASSERT_TRUE(desktop.Click(listed.box.Centre())) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(shots / "made.png");

    // FILE > Save of the untitled project asks for its name in zenity's dialog.
    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    ASSERT_TRUE(desktop.AnswerZenity((home / "Show").string())) << desktop.Error();
    const fs::path project = home / "Show" / "Show.vx";
    std::string mapping;
    for (int i = 0; i < 500 && mapping.empty(); ++i)
    {
        mapping = vxtest::Jq(".Groups[0].Timelines[0].Layers[0].Setup.Nodes[] | select(.Type == 5) | .Inputs[] | "
                             "select(.Description == \"Mapping\") | \"\\(.Type) \\(.Data.Parent | type)\"",
                             project);
        if (mapping.empty()) desktop.WaitFrames(2);
    }
    // The Mapping pin keeps its type and names the canvas by its id.
    EXPECT_EQ(mapping, "\"89 number\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();

    // Headless, the saved file draws the checkerboard into the canvas.
    {
        vxtest::ProgramRun run;
        // Sixty frames drawn, then the canvas saved: no frame waits on time passing.
        run.UnpaceFrames();
        const fs::path pictures = run.Folder().Path() / "shots";
        ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-project", project.string(), "-screenshot", pictures.string()},
                            180s))
            << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        ExpectCheckerboard(vxtest::LoadPng(pictures / "Canvas 1.png"));
    }

    // Opened again in the desktop program: the same node window.
    vxtest::DesktopDriver again;
    again.SetProgramWrapper({"/usr/bin/env", "HOME=" + home.string()});
    ASSERT_TRUE(again.Start({"-project", project.string()})) << again.Error();
    ASSERT_TRUE(FindLane(again, row, timeZero)) << again.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(again, {timeZero + 15, row})) << again.Error();
    vxtest::TextMatch reopenedTitle;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(again, "Layer 1", reopenedTitle)) << again.Error();
    const vxtest::PngImage shot = again.Screenshot(shots / "reopened.png");
    NodeLabels reopened;
    ASSERT_EQ(FindNodeLabels(shot, reopenedTitle, reopened), "") << "not in the node window";
    // Each node stands where it was made, relative to the window.
    auto offset = [](const vxtest::TextMatch& label, const vxtest::TextMatch& window) {
        return std::pair{label.box.x - window.box.x, label.box.y - window.box.y};
    };
    EXPECT_EQ(offset(reopened.checkerboard, reopenedTitle), offset(made.checkerboard, title));
    EXPECT_EQ(offset(reopened.render, reopenedTitle), offset(made.render, title));
    EXPECT_TRUE(again.WaitForText("2 connections", {reopenedTitle.box.x - 20, reopenedTitle.box.y, 400, 120}, 10s))
        << again.Error();
    const vxtest::ScreenBox mappingRow{reopened.mapping.box.x, reopened.mapping.box.y - 4, 200,
                                       reopened.mapping.box.h + 8};
    vxtest::TextMatch canvasName;
    EXPECT_TRUE(FindNodeText(shot, "Canvas 1", mappingRow, canvasName))
        << "the Mapping row does not show the canvas";
    ASSERT_TRUE(again.QuitProgram()) << again.Error();
    EXPECT_EQ(again.Program().ExitCode(), 0) << again.Program().Err();
}
