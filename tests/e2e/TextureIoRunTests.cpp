// Texture and text nodes in a headless run of the built program: a layer delays a checkerboard
// by three frames and hands it with Set texture into a canvas, while Read from file passes a
// cue text into Write to file, which leaves it in a file beside the project.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;
using vxtest::StringValue;

// The wires at the end find their pins by id alone, so an id must be spelled the same in a pin and
// in its wire, and must stay unique over the nodes. The ids written here are all 16 characters
// long, padded with letters.
std::string TextureIoProject(const fs::path& source, const fs::path& written, const fs::path& appended)
{
    // Both fragments start with a comma because they are spliced in behind members the node's JSON
    // already has; the pin that follows each one becomes its value.
    const std::string life = R"(, "InLife": )";
    const std::string outLife = R"(, "OutLife": )";
    // The resolution pin overrides its 1920 x 1080 default with 320 x 180, the size of both the
    // checkerboard and the canvas.
    const std::string delay =
        Node(3, 212, "Add frame delay", 300.0f, "",
             Pin(3, "DelayInputAaaaaa", 7, "Input", false) + "," +
                 Pin(3, "DelayFramesAaaaa", 2, "Delayed frames", false, R"({"Value": 3})") + "," +
                 Pin(3, "DelayResolutionA", 21, "Resolution", false, R"({"Value": [320, 180], "Default": [1920, 1080]})"),
             Pin(3, "DelayOutputAaaaa", 7, "Output", true));
    // The stored Mapping pin type of these files is 88.
    const std::string set = Node(4, 23, "Set texture", 420.0f,
                                 life + Pin(4, "SetInLifeAaaaaaa", 9, "", false) + outLife +
                                     Pin(4, "SetOutLifeAaaaaa", 9, "", true),
                                 Pin(4, "SetInputAaaaaaaa", 88, "Input", false, R"({"Parent": 7001})") + "," +
                                     Pin(4, "SetTextureAaaaaa", 7, "Texture", false),
                                 "");
    // This node has no life pins: it is tied to the others only by its output, which feeds the
    // input of both writers.
    const std::string read = Node(5, 185, "Read from file", 300.0f, "",
                                  Pin(5, "ReadPathAaaaaaaa", 4, "File path", false, StringValue(source.string())),
                                  Pin(5, "ReadOutputAaaaaa", 4, "Output", true));
    // The prefix keeps the two writers' pin ids apart and has to be six characters long: "Write1"
    // and "InLifeAaaa" make the 16 of "Write1InLifeAaaa". The strings behind c_str() are
    // temporaries that last until the whole return expression is done, long enough for each Pin
    // call.
    auto writer = [&](int id, const char* prefix, const fs::path& path, bool append) {
        const std::string p(prefix);
        return Node(id, 186, "Write to file", 560.0f,
                    life + Pin(id, (p + "InLifeAaaa").c_str(), 9, "", false) + outLife +
                        Pin(id, (p + "OutLifeAaa").c_str(), 9, "", true),
                    Pin(id, (p + "PathAaaaaa").c_str(), 4, "File path", false, StringValue(path.string())) + "," +
                        Pin(id, (p + "InputAaaaa").c_str(), 4, "Input", false, StringValue("")) + "," +
                        Pin(id, (p + "AppendAaaa").c_str(), 3, "Append", false,
                            append ? R"({"Value": true, "Default": false})" : R"({"Value": false, "Default": false})"),
                    "");
    };
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, 320, 180, 2, 1) + "," + delay +
                              "," + set + "," + read + "," + writer(6, "Write1", written, false) + "," +
                              writer(7, "Write2", appended, true);
    // Wires 10, 13 and 14 form one chain of execution: tick, Set texture, first writer, second
    // writer. The others carry data. Set texture gets no wire for its target, which its Input pin
    // names by the parent id 7001.
    const std::string wires = Wire(10, "TickRunOutputAaa", "SetInLifeAaaaaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "DelayInputAaaaaa") + "," +
                              Wire(12, "DelayOutputAaaaa", "SetTextureAaaaaa") + "," +
                              Wire(13, "SetOutLifeAaaaaa", "Write1InLifeAaaa") + "," +
                              Wire(14, "Write1OutLifeAaa", "Write2InLifeAaaa") + "," +
                              Wire(15, "ReadOutputAaaaaa", "Write1InputAaaaa") + "," +
                              Wire(16, "ReadOutputAaaaaa", "Write2InputAaaaa");
    return vxtest::CanvasOnOutputShow(320, 180, nodes, wires);
}

std::string Contents(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, so a missing file shows up as a failed
    // comparison in the test. Binary mode keeps the bytes as written, which the size checks rely
    // on.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(TextureIoRun, ADelayedCheckerboardFillsTheCanvasAndWriteToFileLeavesTheCueText)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Cues";
    fs::create_directories(folder);
    const fs::path source = folder / "cue.txt";
    // The unnamed stream closes at the end of this statement, so the six bytes are in the file
    // before the program starts.
    std::ofstream(source, std::ios::binary) << "GO 12;";
    const fs::path written = folder / "written.txt";
    const fs::path appended = folder / "appended.txt";
    const fs::path project = folder / "Cues.vx";
    vxtest::WriteFile(project, TextureIoProject(source, written, appended));
    const fs::path shots = run.Folder().Path() / "shots";
    // The checks below read what the run leaves behind, so a run that does not end within the time
    // limit stops the test here.
    ASSERT_TRUE(run.Run({"-headless", "-frames", "200", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();

    // Replaced on every firing: the text once. Appended: the text once per firing.
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project.parent_path() / "Logs");
    EXPECT_TRUE(fs::exists(written)) << log;
    EXPECT_EQ(Contents(written), "GO 12;");
    const std::string all = Contents(appended);
    // Six bytes make one cue, so 12 means at least two firings. This has to be an ASSERT: an empty
    // file would pass both the remainder check and the loop. Three firings, for example, leave 18
    // bytes, with cues at 0, 6 and 12; a cut or doubled write would leave a remainder or shift a
    // piece.
    ASSERT_GE(all.size(), 2 * 6u) << all;
    EXPECT_EQ(all.size() % 6, 0u) << all;
    for (size_t at = 0; at < all.size(); at += 6) EXPECT_EQ(all.substr(at, 6), "GO 12;") << at;

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    // Pixels and size are settled first because the loop reads fixed positions up to column 315
    // and row 175.
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, 320);
    ASSERT_EQ(canvas.height, 180);
    // Black left half, white right half, opaque: the layer's fade leaves a playing layer whole.
    for (int y : {5, 90, 175})
        for (int x : {5, 150, 170, 315})
        {
            // The edge lies at column 160, half of 320. Columns 150 and 170 keep ten pixels away
            // from it, so smoothing at the edge cannot upset the limits of 5 and 250.
            const unsigned char* px = canvas.At(x, y);
            if (x < 160) EXPECT_LE(px[0], 5) << x << ", " << y;
            else EXPECT_GE(px[0], 250) << x << ", " << y;
        }
}
