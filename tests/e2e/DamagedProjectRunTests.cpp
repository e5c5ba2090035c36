// Damaged and hostile project files opened by the built program: each is made from one working
// project (a timeline whose "Pattern layer" draws a black-and-white checkerboard into a canvas
// shown on an output, beside a "Spare layer" that only maps an empty render into a second
// canvas). Every run ends normally, logs what it found, and where the damage leaves the pattern
// layer whole, the layer plays and the output shows its picture.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Wire;

// Each piece of the working project that a case may change, as text.
struct Pieces
{
    std::string patternLayerId = "5022";
    std::string patternPos = R"("Pos": [0.0, 0.0], "Size": 30.0)";
    std::string extraPatternWires;
    std::string spareNodes;
    std::string sparePos = R"("Pos": [0.0, 1.0], "Size": 30.0)";
    std::string spareMapping = "7002";
    std::string spareMembers;
    std::string spareComments;
    std::string duration = "60.0";
    std::string beforeGroups;
};

std::string DamagedProjectProject(const Pieces& p)
{
    const std::string tick = vxtest::TickNode();
    const std::string checker = vxtest::CheckerboardNode(2, 320, 180, 2, 1);
    const std::string render = vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires = Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "RenderTextureAaa") + p.extraPatternWires;
    const std::string spareTick = vxtest::TickNode(21, "SpareRunOutputAa", 5024);
    const std::string spareRender = vxtest::RenderTextureNode(22, "Spares", p.spareMapping, 5024);
    const std::string spareWires = Wire(30, "SpareRunOutputAa", "SparesInLifeAaaa", 5024);
    return R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7001, "VXType": 0, "Type": 0, "Name": "Pattern",
     "Data": {"Res": [320, 180], "VXId": 7101, "Hash": "PatternCanvasAbc", "Blocks": []}},
    {"VXId": 7002, "VXType": 0, "Type": 0, "Name": "Spare",
     "Data": {"Res": [64, 36], "VXId": 7102, "Hash": "SpareCanvasAbcde", "Blocks": []}}]},)" +
           p.beforeGroups + R"(
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Pattern show", "Duration": )" +
           p.duration + R"(, "AutoDuration": false, "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Layers": [
      {"VXId": )" + p.patternLayerId +
           R"(, "VXType": 29, "Name": "Pattern layer", "Timeline": 5020, )" + p.patternPos + R"(,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" +
           tick + "," + checker + "," + render + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}},
      {"VXId": 5024, "VXType": 29, "Name": "Spare layer", "Timeline": 5020, )" +
           p.sparePos + p.spareMembers + R"(,
       "Setup": {"VXId": 5024, "Variables": [], "Nodes": [)" +
           spareTick + "," + spareRender + p.spareNodes + R"(], "Connections": [)" +
           spareWires + R"(], "Comments": [)" + p.spareComments + R"(]}}],
     "Sections": [{"VXId": 5023, "VXType": 31, "Name": "All", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0],
                   "Color": [0.2, 0.5, 0.9]}]}]}],
  "Focused": 5020,
  "Video.Output": {
    "Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 0, "Dist": false, "Inputs": [],
    "Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Main", "Bound": true, "Mapped": true, "vSync": false, "HostAddr": "127.0.0.1",
       "PosSize": [0, 0, 320, 180], "Blocks.Root": 7211, "Hash": "MainOutputAbcdef", "Blocks": [
        {"VXId": 7221, "VXType": 20, "UlDock": [0, 0], "Resolution": [320, 180], "Rot": 0, "FlipH": false,
         "FlipV": false, "UseLayout": false, "OwnerTag": "MainOutputAbcdef", "Input.VXId": 7101}]}]}
})";
}

// One top-level section replaced by a text.
std::string WithSectionAsText(const std::string& section)
{
    std::string text = DamagedProjectProject({});
    const std::string key = "\"" + section + "\": ";
    const size_t at = text.find(key);
    if (at == std::string::npos) return text.insert(1, key + "\"wrong\",");
    // The value runs to its matching bracket.
    size_t end = at + key.size();
    const char open = text[end], close = open == '{' ? '}' : ']';
    int depth = 0;
    do
    {
        if (text[end] == open) ++depth;
        else if (text[end] == close) --depth;
        ++end;
    } while (depth > 0);
    return text.replace(at + key.size(), end - at - key.size(), "\"wrong\"");
}

struct Damage
{
    const char* name;
    std::function<std::string()> project;
    const char* logLine;  // a part of a line the run must log; "" for none
    bool plays;           // the pattern layer plays and the output shows it
};

const Damage kDamages[] = {
    {"DeepNesting",
     [] {
         Pieces p;
         p.beforeGroups = R"( "Deep": )" + std::string(200000, '[') + std::string(200000, ']') + ",";
         return DamagedProjectProject(p);
     },
     "nesting deeper than 512 levels", false},
    {"CutInHalf", [] { const std::string t = DamagedProjectProject({}); return t.substr(0, t.size() / 2); },
     "not readable as JSON at offset", false},
    {"BinaryGarbage",
     [] {
         std::string t(4096, '\0');
         for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char>((i * 2654435761u) >> 13);
         return t;
     },
     "not readable as JSON at offset", false},
    {"NaNAsANumber", [] { Pieces p; p.duration = "NaN"; return DamagedProjectProject(p); }, "(Invalid value.)", false},
    {"UnknownNodeType",
     [] {
         Pieces p;
         p.spareNodes = "," + Node(23, 99999, "Nothing", 600.0f, "", "", "", 5024);
         return DamagedProjectProject(p);
     },
     "type id 99999 is not a node type", true},
    {"DurationAsText", [] { Pieces p; p.duration = "\"long\""; return DamagedProjectProject(p); },
     "\"Pattern show\": \"Duration\" is not a number; kept", true},
    {"LayerReusesTheTimelineId", [] { Pieces p; p.patternLayerId = "5020"; return DamagedProjectProject(p); },
     "A Layer reads id 5020, which Timeline \"Pattern show\" already has", true},
    {"WireToAMissingPin",
     [] {
         Pieces p;
         p.extraPatternWires = "," + Wire(12, "CheckerOutputAaa", "NoSuchPinAaaaaaa");
         return DamagedProjectProject(p);
     },
     "dropped a stored wire from pin \"CheckerOutputAaa\" to pin \"NoSuchPinAaaaaaa\"", true},
    {"MappingNamesNoObject", [] { Pieces p; p.spareMapping = "9999"; return DamagedProjectProject(p); },
     "\"Mapping\": the stored reference names object 9999, which is not there", true},
    {"NegativeSizeFarAway",
     [] {
         Pieces p;
         p.sparePos = R"("Pos": [1e308, 1.0], "Size": -5)";
         return DamagedProjectProject(p);
     },
     "Layer \"Spare layer\": the stored start 1e+308 is out of range", true},
    {"ViewportAsText", [] { return WithSectionAsText("Viewport"); }, "Section \"Viewport\" is a string", false},
    {"GroupsAsText", [] { return WithSectionAsText("Groups"); }, "Section \"Groups\" is a string", false},
    {"VideoOutputAsText", [] { return WithSectionAsText("Video.Output"); }, "Section \"Video.Output\" is a string",
     false},
    {"GlobalVariablesAsText", [] { return WithSectionAsText("Global.Variables"); },
     "Section \"Global.Variables\" is a string", true},
    {"LayerConnectionsAsText", [] { return WithSectionAsText("LayerConnections"); },
     "Section \"LayerConnections\" is a string", true},
    {"AssetsAsText", [] { return WithSectionAsText("DAssets"); }, "Section \"DAssets\" is a string", true},
    {"ProjectSettingsAsText", [] { return WithSectionAsText("ProjectSettings"); },
     "Section \"ProjectSettings\" is a string", true},
    {"EveryIdEmpty",
     [] {
         std::string t = DamagedProjectProject({});
         for (const std::string key : {"\"VXId\": ", "\"Parent\": ", "\"Input.VXId\": ", "\"Timeline\": "})
             for (size_t at = t.find(key); at != std::string::npos; at = t.find(key, at + 1))
             {
                 const size_t from = at + key.size();
                 size_t to = from;
                 while (to < t.size() && std::isdigit(static_cast<unsigned char>(t[to]))) ++to;
                 if (to > from) t.replace(from, to - from, "\"\"");
             }
         return t;
     },
     "has no valid \"VXId\" or \"ID\": it was dropped", false},
    {"HundredMiBString",
     [] {
         Pieces p;
         p.spareMembers = R"(, "Notes": ")" + std::string(100u << 20, 'n') + "\"";
         return DamagedProjectProject(p);
     },
     "", true},
    {"MillionEmptyObjects",
     [] {
         Pieces p;
         p.spareComments.reserve(3000000);
         for (int i = 0; i < 1000000; ++i) p.spareComments += i ? ",{}" : "{}";
         return DamagedProjectProject(p);
     },
     "", true},
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

class DamagedProject : public ::testing::TestWithParam<Damage>
{
};

// White where the checkerboard's right half lands on the output, black on its left half.
void ExpectPattern(const fs::path& shot)
{
    const vxtest::PngImage image = vxtest::LoadPng(shot);
    ASSERT_EQ(image.width, 320) << shot;
    ASSERT_EQ(image.height, 180);
    for (int y : {10, 90, 170})
    {
        EXPECT_LT(image.At(80, y)[0], 40) << "left half at y " << y;
        EXPECT_GT(image.At(240, y)[0], 215) << "right half at y " << y;
    }
}
}  // namespace

TEST_P(DamagedProject, TheRunEndsNormallyLogsTheDamageAndPlaysWhatIsWhole)
{
    const Damage& damage = GetParam();
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, damage.project());
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "150", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string console = run.Out() + run.Err();
    for (const char* crash : {"Segmentation", "Aborted", "terminate called", "Assertion", "crash"})
        EXPECT_EQ(console.find(crash), std::string::npos) << crash << "\n" << console.substr(0, 4000);

    const std::string log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                            vxtest::ProgramRun::AllLogsIn(folder / "Logs") + console;
    if (*damage.logLine)
    {
        EXPECT_NE(log.find(damage.logLine), std::string::npos) << damage.logLine << "\n" << log;
    }
    if (damage.plays)
    {
        EXPECT_NE(log.find("\"Pattern layer\" entered active state"), std::string::npos) << log;
        ExpectPattern(shots / "window_1.png");
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedProject, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });
