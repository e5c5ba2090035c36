// The global variables in the running program: a project's "Global.Variables" is read into the
// global list during the staged load; what cannot be read is logged and kept, and the program
// runs on to its last frame. Reference nodes of a layer hand a canvas from one object variable
// to another, and the layer draws into the canvas the variable names by then.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixtures live in a namespace of this file's own, so a unity batch can hold any neighbour.
namespace global_variables_run
{
namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Value;
using vxtest::Wire;
using vxtest::WithData;

constexpr int kCanvasW = 64, kCanvasH = 32;
constexpr int kGroupId = 8000;
constexpr int kTarget = 8001, kSpareTarget = 8002, kCanvas = 8003, kSecondCanvas = 8004;

// A global object variable of the data type holding the stage object.
std::string ObjectVariable(int id, const char* name, int type, int object)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 6, "Name": ")" + name +
           R"(", "Globals": true, "Sublist": )" + std::to_string(kGroupId) +
           R"(, "Exposed": 0, "AsCue": 0, "Normalize": true, "IncludeInDMX": false, "InputSource": 0,)"
           R"( "Removable": true, "Type": )" + std::to_string(type) +
           R"(, "Var.size": 0, "Var.offset": 0, "Data": {"Selected": false, "SrcData": {"Parent": )" +
           std::to_string(object) + "}}}";
}

// The group "Targets": two Mapping variables and two Canvas variables, each pair holding
// "Canvas 1" (7001) and "Canvas 2" (7002).
std::string TargetsGroup()
{
    return R"({"VXId": )" + std::to_string(kGroupId) +
           R"(, "VXType": 15, "Open": true, "Globals": true, "_private": false, "Label": "Targets", "Editable": true, "Vars": [)" +
           ObjectVariable(kTarget, "Target", 89, 7001) + "," + ObjectVariable(kSpareTarget, "Spare target", 89, 7002) + "," +
           ObjectVariable(kCanvas, "Canvas", 17, 7001) + "," + ObjectVariable(kSecondCanvas, "Second canvas", 17, 7002) +
           "]}";
}

// A Reference node: a getter of the variable with its output pin, or a setter with its input pin
// and life pins named by the prefix.
std::string Getter(int id, int variable, const char* pin, int pinType, const char* name, float x)
{
    return WithData(Node(id, 8, "Reference", x, "", "", Pin(id, pin, pinType, name, true)),
                    R"({"Output": true, "Parent": )" + std::to_string(variable) + "}");
}
std::string Setter(int id, int variable, const char* lifePrefix, const char* pin, int pinType, const char* name, float x)
{
    return WithData(Node(id, 8, "Reference", x, vxtest::LifePins(id, lifePrefix), Pin(id, pin, pinType, name, false), ""),
                    R"({"Parent": )" + std::to_string(variable) + "}");
}

// A half-canvas texture of one colour ("[r, g, b, a]"), its output named outputPin.
std::string ColorNode(int id, const char* resolutionPin, const char* colorPin, const char* outputPin,
                      const std::string& color)
{
    const std::string size = "[" + std::to_string(kCanvasW / 2) + ", " + std::to_string(kCanvasH) + "]";
    return Node(id, 6, "Color to texture", 240.0f, "",
                Pin(id, resolutionPin, 21, "Resolution", false, Value(size)) + "," +
                    Pin(id, colorPin, 6, "Color", false, Value(color)),
                Pin(id, outputPin, 7, "Texture", true));
}

// A Render texture node with no mapping of its own, its picture placed x pixels from the left.
std::string PlacedRenderNode(int id, const char* prefix, int x)
{
    const std::string p(prefix);
    return Node(id, 5, "Render texture", 720.0f, vxtest::LifePins(id, p),
                Pin(id, (p + "MappingAaa").c_str(), vxtest::kStoredMappingPinType, "Mapping", false) + "," +
                    Pin(id, (p + "TextureAaa").c_str(), 7, "Texture", false) + "," +
                    Pin(id, (p + "XAaaaaaaaa").c_str(), 2, "X", false, Value(std::to_string(x))),
                "");
}

// On every tick the setters copy "Spare target" into "Target" and "Second canvas" into
// "Canvas"; then a red half is drawn into the mapping "Target" names, at the left, and a green
// half into the canvas "Canvas" names, at the right. A Render texture takes a mapping, so the
// canvas reaches it as an operator wires it: Get data's "Index" of the canvas into Mapping by index.
std::string RetargetingLayer(std::string& wires)
{
    const std::string nodes =
        vxtest::TickNode() + "," + Getter(2, kSpareTarget, "SpareTargetOutAa", vxtest::kStoredMappingPinType, "Spare target", 120.0f) +
        "," + Setter(3, kTarget, "SetTgt", "SetTargetInputAa", vxtest::kStoredMappingPinType, "Target", 240.0f) + "," +
        Getter(4, kSecondCanvas, "SecondCanvasOutA", 17, "Second canvas", 120.0f) + "," +
        Setter(5, kCanvas, "SetCnv", "SetCanvasInputAa", 17, "Canvas", 360.0f) + "," +
        Getter(6, kTarget, "TargetOutAaaaaaa", vxtest::kStoredMappingPinType, "Target", 480.0f) + "," +
        Getter(7, kCanvas, "CanvasOutAaaaaaa", 17, "Canvas", 240.0f) + "," +
        WithData(Node(8, 161, "Get data", 360.0f, "", Pin(8, "CanvasDataInputA", 17, "Canvas", false),
                      Pin(8, "CanvasDataNameAa", 4, "Name", true) + "," +
                          Pin(8, "CanvasDataResolu", 21, "Resolution", true) + "," +
                          Pin(8, "CanvasDataIndexA", 2, "Index", true) + "," +
                          Pin(8, "CanvasDataOpacit", 1, "Output opacity", true)),
                 R"({"Type": 26})") +
        "," +
        Node(9, 22, "Mapping by index", 480.0f, "",
             Pin(9, "ByIndexIndexAaaa", 2, "Index", false) + "," +
                 Pin(9, "ByIndexCollectio", 2, "Collection", false, Value("0")),
             Pin(9, "ByIndexOutputAaa", vxtest::kStoredMappingPinType, "Output", true)) +
        "," + ColorNode(10, "RedResolutionAaa", "RedColorAaaaaaaa", "RedTextureAaaaaa", "[1.0, 0.0, 0.0, 1.0]") + "," +
        ColorNode(11, "GreenResolutionA", "GreenColorAaaaaa", "GreenTextureAaaa", "[0.0, 1.0, 0.0, 1.0]") + "," +
        PlacedRenderNode(12, "RendTg", 0) + "," + PlacedRenderNode(13, "RendCv", kCanvasW / 2);
    wires = Wire(20, "TickRunOutputAaa", "SetTgtInLifeAaaa") + "," + Wire(21, "SetTgtOutLifeAaa", "SetCnvInLifeAaaa") +
            "," + Wire(22, "SetCnvOutLifeAaa", "RendTgInLifeAaaa") + "," +
            Wire(23, "RendTgOutLifeAaa", "RendCvInLifeAaaa") + "," + Wire(24, "SpareTargetOutAa", "SetTargetInputAa") +
            "," + Wire(25, "SecondCanvasOutA", "SetCanvasInputAa") + "," +
            Wire(26, "TargetOutAaaaaaa", "RendTgMappingAaa") + "," + Wire(27, "CanvasOutAaaaaaa", "CanvasDataInputA") +
            "," + Wire(28, "CanvasDataIndexA", "ByIndexIndexAaaa") + "," +
            Wire(29, "ByIndexOutputAaa", "RendCvMappingAaa") + "," + Wire(30, "RedTextureAaaaaa", "RendTgTextureAaa") +
            "," + Wire(31, "GreenTextureAaaa", "RendCvTextureAaa");
    return nodes;
}

// Pixels of the picture that are not clear: any colour or alpha above a few levels.
int MarkedPixels(const vxtest::PngImage& image)
{
    int marked = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const unsigned char* p = image.At(x, y);
            if (p[0] > 3 || p[1] > 3 || p[2] > 3) ++marked;
        }
    return marked;
}

// The output's screenshot: the picture of the output's size that is no canvas's.
vxtest::PngImage OutputShot(const fs::path& shots)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(shots))
    {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png" || name == "Canvas 1.png" || name == "Canvas 2.png") continue;
        vxtest::PngImage image = vxtest::LoadPng(entry.path());
        if (image.pixels && image.width == kCanvasW && image.height == kCanvasH) return image;
    }
    return {};
}
}  // namespace
}  // namespace global_variables_run

TEST(ProgramGlobalVariables, AStoredSectionIsReadAtLoadAndItsBadPartsAreLogged)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Show";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    const std::string section = vxtest::ReadFile(fs::path(VX_TEST_DATA_DIR) / "graph/variables/GlobalHostile.json");
    ASSERT_FALSE(section.empty());
    vxtest::WriteFile(project / "Show.vx", "{\"Version\":\"4.0.0-dev\",\"Global.Variables\":" + section + "}");
    const std::string original = vxtest::ReadFile(project / "Show.vx");

    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-project", (project / "Show.vx").string(), "-screenshot",
                         shots.string()},
                        120s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    for (const char* line : {"Group \"Odd\": 3 variables could not be read and are kept as stored.",
                             "Group \"Odd\": 1 variables carry the id of another object and get new ids.",
                             "2 variable groups could not be read and are kept as stored."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("Application closing"), std::string::npos) << log;
    bool png = false;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(shots, ec)) png |= e.path().extension() == ".png";
    EXPECT_TRUE(png);
    // The user's own file is untouched.
    EXPECT_EQ(vxtest::ReadFile(project / "Show.vx"), original);
}

// Every variable kind the program knows is read from the file: none is kept as stored text,
// none is logged as unreadable, and the run ends normally. The same project's layer moves its
// drawing with the object variables its Reference nodes set: both pictures land in "Canvas 2",
// none in "Canvas 1", which the variables held when the project was read.
TEST(ProgramGlobalVariables, EveryVariableKindOfAStoredSectionIsReadAndReferenceNodesRetargetTheLayer)
{
    using namespace global_variables_run;
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Kinds";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    std::string section = vxtest::ReadFile(fs::path(VX_TEST_DATA_DIR) / "graph/variables/GlobalNewKinds.json");
    const size_t groups = section.find("\"Variables\": [");
    ASSERT_NE(groups, std::string::npos);
    section.insert(section.find('[', groups) + 1, TargetsGroup() + ",");
    std::string wires;
    const std::string nodes = RetargetingLayer(wires);
    vxtest::WriteFile(project / "Kinds.vx",
                      vxtest::TwoCanvasShow(kCanvasW, kCanvasH, nodes, wires, "\"Global.Variables\": " + section + ","));
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "Kinds.vx").string(), "-screenshot",
                         shots.string()},
                        120s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_NE(log.find("Loading project file: \"" + (project / "Kinds.vx").string()), std::string::npos) << log;
    EXPECT_NE(log.find("Application closing"), std::string::npos) << log;
    for (const char* bad : {"kept as stored", "could not be read", "is not a list", "is not an object", "dropped a stored wire"})
        EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;

    // "Canvas 2": red on its left half (the mapping), green on its right (the canvas).
    const vxtest::PngImage second = vxtest::LoadPng(shots / "Canvas 2.png");
    ASSERT_EQ(second.width, kCanvasW) << "no picture of \"Canvas 2\"\n" << log;
    ASSERT_EQ(second.height, kCanvasH);
    int wrong = 0;
    for (int y = 0; y < kCanvasH; ++y)
        for (int x = 0; x < kCanvasW; ++x)
        {
            const unsigned char* p = second.At(x, y);
            const bool left = x < kCanvasW / 2;
            if (std::abs(p[0] - (left ? 255 : 0)) > 3 || std::abs(p[1] - (left ? 0 : 255)) > 3 || p[2] > 3 || p[3] < 252)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "at (8, 16): " << int(second.At(8, 16)[0]) << ", " << int(second.At(8, 16)[1]) << ", "
                        << int(second.At(8, 16)[2]) << "; at (48, 16): " << int(second.At(48, 16)[0]) << ", "
                        << int(second.At(48, 16)[1]) << ", " << int(second.At(48, 16)[2]);
    // "Canvas 1" is left clear, and so is the output "Main" that shows it.
    const vxtest::PngImage first = vxtest::LoadPng(shots / "Canvas 1.png");
    ASSERT_EQ(first.width, kCanvasW) << "no picture of \"Canvas 1\"\n" << log;
    EXPECT_EQ(MarkedPixels(first), 0) << "something was drawn into \"Canvas 1\"";
    const vxtest::PngImage output = OutputShot(shots);
    ASSERT_TRUE(output.pixels) << "no screenshot of the output";
    EXPECT_EQ(MarkedPixels(output), 0) << "the output showing \"Canvas 1\" is not clear";
}
