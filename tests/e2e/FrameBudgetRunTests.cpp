// The frame budget of a headless run of the built program: a timeline layer draws a
// checkerboard through a Render texture node into a canvas that a video output shows whole; the
// summary printed at the end names the passes with their pixels, the still pictures are drawn
// once, and passes that would only copy a picture are not drawn.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Wire;

std::string FrameBudgetProject()
{
    return vxtest::CanvasOnOutputShow(
        320, 180,
        vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, 320, 180, 2, 1) + "," +
            vxtest::RenderTextureNode(3, "Render", "7001"),
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "CheckerOutputAaa", "RenderTextureAaa"));
}

// The "Frame budget pass:" line of the named pass, or "".
std::string PassLine(const std::string& out, const std::string& name)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Frame budget pass: " + name + " |", 0) == 0) return line;
    return std::string();
}

// The figure before " pixels" on a pass line.
double Pixels(const std::string& line)
{
    const size_t end = line.find(" pixels");
    if (end == std::string::npos) return -1.0;
    const size_t start = line.rfind("| ", end);
    return std::atof(line.substr(start + 2, end - start - 2).c_str());
}
}  // namespace

TEST(FrameBudgetRun, AHeadlessRunPrintsTheBudgetOfItsOutputWindowAndCanvas)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, FrameBudgetProject());
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", project.string()}, 240s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string out = run.Out();

    const size_t head = out.find("Frame budget: ");
    ASSERT_NE(head, std::string::npos) << out;
    // Frames are counted from the second frame on: the first has no frame before it to close.
    EXPECT_NE(out.find("Frame budget: 119 frames,", head), std::string::npos) << out.substr(head);
    EXPECT_NE(out.find("CPU ", head), std::string::npos);

    // Per frame over the run, then how often the pass ran and what one render covers: the
    // output window opens once the project is loaded and shows 320 x 180 from then on. Its
    // picture is still, so it draws it once and keeps it unswapped.
    const std::string window = PassLine(out, "Output window \"Main\"");
    ASSERT_FALSE(window.empty()) << out.substr(head);
    EXPECT_NE(window.find("| 1 renders of 57600 pixels"), std::string::npos) << out.substr(head);
    EXPECT_GT(Pixels(window), 0.0) << window;
    EXPECT_LE(Pixels(window), 320.0 * 180.0) << window;
    // A pass drawn every frame has its GPU time read back: the main window's (its frame rate
    // in the menu bar changes every frame).
    const std::string main = PassLine(out, "Main window");
    ASSERT_FALSE(main.empty()) << out.substr(head);
    EXPECT_EQ(main.find("GPU - ms"), std::string::npos) << main;

    // The pattern is still: it is drawn once. The Render texture node and the canvas would
    // only copy it unchanged, so they hand it on and draw no pass of their own.
    const std::string pattern = PassLine(out, "Checkerboard node 2");
    ASSERT_FALSE(pattern.empty()) << out.substr(head);
    EXPECT_NE(pattern.find("| 1 renders of 57600 pixels"), std::string::npos) << pattern;
    EXPECT_GT(Pixels(pattern), 0.0) << pattern;
    EXPECT_EQ(PassLine(out, "Canvas \"Pattern\""), "") << out.substr(head);
    EXPECT_EQ(out.find("Frame budget pass: Render texture node"), std::string::npos) << out.substr(head);

    // The same summary reaches the log.
    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    EXPECT_NE(log.find("Frame budget pass: Output window \"Main\" |"), std::string::npos);
}
