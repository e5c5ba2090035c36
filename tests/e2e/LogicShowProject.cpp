#include "e2e/LogicShowProject.h"

#include "e2e/ProjectText.h"
#include "support/TestFolders.h"

#include <string>

namespace fs = std::filesystem;

namespace vxtest
{
namespace
{
constexpr int kLayer = 7010;
// The layer that runs the scripts and saves the copy: it begins a second after marker M2, so
// that the frames around the pass of M1 and the jump hold no save (a save waits for the disk,
// for seconds on a busy one, and a frame that long would step the playhead over M1 at once).
constexpr int kKeepingLayer = 7011;

std::string Lives(const std::string& prefix, int id)
{
    return R"(, "InLife": )" + Pin(id, (prefix + "InLifeAaaa").c_str(), 9, "", false, "{}") + R"(, "OutLife": )" +
           Pin(id, (prefix + "OutLifeAaa").c_str(), 9, "", true, "{}");
}

std::string In(int node, const std::string& id, int type, const char* name, const std::string& data = "{}")
{
    return Pin(node, id.c_str(), type, name, false, data);
}

std::string Out(int node, const std::string& id, int type, const char* name)
{
    return Pin(node, id.c_str(), type, name, true, "{}");
}

std::string Text(const std::string& value)
{
    return R"({"Value": ")" + value + R"(", "Default": ""})";
}

// A node of the layer with its saved "Data".
std::string LayerNode(int id, int type, const char* label, float x, const std::string& lives, const std::string& inputs,
                      const std::string& outputs, const std::string& data = "{}", int layer = kLayer)
{
    std::string node = Node(id, type, label, x, lives, inputs, outputs, layer);
    const std::string empty = R"("Data": {}})";
    node.replace(node.rfind(empty), empty.size(), R"("Data": )" + data + "}");
    return node;
}

std::string LayerWire(int id, const char* from, const char* to, int layer = kLayer)
{
    return Wire(id, from, to, layer);
}

// Zoom level 15: 60 seconds across 1024 pixels; time 0 sits 20 pixels into the lanes; the layer
// lies on the second lane.
std::string ShowText(const std::string& nodes, const std::string& wires, const std::string& globals, bool forDesktop,
                     const std::string& keepingNodes, const std::string& keepingWires)
{
    // The keeping layer lies on the third lane, from 7 s to the end of the show.
    const std::string keeping =
        keepingNodes.empty()
            ? std::string()
            : R"(,
                  {"VXId": )" + std::to_string(kKeepingLayer) + R"(, "VXType": 29, "Name": "Keeping layer", "Timeline": 7002, "Pos": [7.0, 2.0], "Size": 593.0,
         "Setup": {"VXId": )" + std::to_string(kKeepingLayer) + R"(, "Variables": [], "Nodes": [)" + keepingNodes +
                  R"(], "Connections": [)" + keepingWires + R"(], "Comments": []}})";
    // On the desktop the show stands still with its layer at 4 seconds, where the timeline
    // editor shows its label; played headless it starts with its layer at once. It starts by its
    // behaviour on open, once the load has ended, not by "Play on open": that starts the
    // playhead before the load's last steps, whose writes to a busy disk would stretch the first
    // frames over M1.
    const std::string play = forDesktop ? "" : R"("BehOnOpen": 1, )";
    const std::string start = forDesktop ? "4.0" : "0.0";
    return R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},)" +
           (globals.empty() ? std::string() : "\n  \"Global.Variables\": " + globals + ",") + R"(
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       )" + play + R"("WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Logic layer", "Timeline": 7002, "Pos": [)" + start + R"(, 1.0], "Size": 590.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [)" +
           nodes + R"(], "Connections": [)" + wires + R"(], "Comments": []}})" + keeping + R"(],
       "Markers": [{"VXId": 7030, "VXType": 30, "Name": "M1", "Timeline": 7002, "Pos": 2.0},
                   {"VXId": 7031, "VXType": 30, "Name": "M2", "Timeline": 7002, "Pos": 6.0}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";
}
}  // namespace

LogicShowFiles WriteLogicShowProject(const fs::path& folder, bool forDesktop, const std::string& globalVariablesJson)
{
    LogicShowFiles files;
    fs::create_directories(folder / "scripts");
    files.project = folder / "Show.vx";
    files.marker = folder / "marker.txt";
    files.hostile = folder / "scripts" / "x;touch pwned.sh";
    files.pwned = folder / "hostile-ran";
    files.copy = folder / "Saved copy.vx";
    const fs::path script = folder / "scripts" / "leave marker.sh";
    WriteFile(script, "echo ran > \"" + files.marker.string() + "\"\n");
    // A file whose name would run a second command if it ever reached a shell's command line.
    WriteFile(files.hostile, "touch \"" + files.pwned.string() + "\"\n");

    // Tick runs Write to log, whose text is a JSON Pack of the application tick, the remapped
    // application time x and an Expression v = 2x + 1 over it.
    std::string nodes = TickNode(101, "TickRunOutputAaa", kLayer);
    nodes += "," + LayerNode(102, 176, "Application tick", 24.0f, "", "",
                             Out(102, "ApptckIntegerAaa", 2, "Integer") + "," + Out(102, "ApptckSecondsAaa", 1, "Time [Float]") +
                                 "," + Out(102, "ApptckTimecodeAa", 10, "Time [HMSF/30FPS]") + "," +
                                 Out(102, "ApptckFramerateA", 1, "Project framerate"));
    nodes += "," + LayerNode(103, 71, "Remap", 120.0f, "",
                             In(103, "RemapaInputAaaaa", 1, "Input") + "," +
                                 In(103, "RemapaInRangeAaa", 11, "In range", R"({"Value": [0, 100], "Default": [0, 100]})") + "," +
                                 In(103, "RemapaOutRangeAa", 11, "Out range", R"({"Value": [0, 10], "Default": [0, 10]})") + "," +
                                 In(103, "RemapaClampAaaaa", 3, "Clamp", R"({"Value": true, "Default": true})"),
                             Out(103, "RemapaOutputAaaa", 1, "Output"));
    nodes += "," + LayerNode(104, 204, "Expression", 240.0f, "", In(104, "ExprssXOneAaaaaa", 1, "x1"),
                             Out(104, "ExprssResultAaaa", 1, "Result"), R"({"Expr": "x1*2+1"})");
    nodes += "," + LayerNode(105, 207, "JSON Pack", 360.0f, "",
                             In(105, "PackaaKeyOneAaaa", 4, "Key", Text("tick")) + "," + In(105, "PackaaTickAaaaaa", 2, "Value") + "," +
                                 In(105, "PackaaKeyTwoAaaa", 4, "Key", Text("x")) + "," + In(105, "PackaaXAaaaaaaaa", 1, "Value") + "," +
                                 In(105, "PackaaKeyThreeAa", 4, "Key", Text("v")) + "," + In(105, "PackaaVAaaaaaaaa", 1, "Value"),
                             Out(105, "PackaaJsonAaaaaa", 4, "JSON"));
    nodes += "," + LayerNode(106, 169, "Write to log", 480.0f, Lives("Writea", 106),
                             In(106, "WriteaTextAaaaaa", 4, "Text", Text("")) + "," + In(106, "WriteaHeadAaaaaa", 4, "Header", Text("Show data")),
                             "");
    std::string wires = LayerWire(120, "ApptckIntegerAaa", "PackaaTickAaaaaa") + "," + LayerWire(121, "ApptckSecondsAaa", "RemapaInputAaaaa") +
                        "," + LayerWire(122, "RemapaOutputAaaa", "ExprssXOneAaaaaa") + "," + LayerWire(123, "RemapaOutputAaaa", "PackaaXAaaaaaaaa") +
                        "," + LayerWire(124, "ExprssResultAaaa", "PackaaVAaaaaaaaa") + "," + LayerWire(125, "PackaaJsonAaaaaa", "WriteaTextAaaaaa") +
                        "," + LayerWire(126, "TickRunOutputAaa", "WriteaInLifeAaaa");
    // Passing marker M1 runs Go to marker M2; a second Run on marker names a marker the show
    // lacks (an older node's own stored marker).
    nodes += "," + LayerNode(110, 114, "Run on marker", 24.0f, "",
                             In(110, "RunOnMarkerPinAa", 23, "Marker", R"({"Parent": 7030, "Filter": 30, "Local": false})"),
                             Out(110, "RunOnMarkerTrigg", 9, "Trigger"));
    nodes += "," + LayerNode(111, 70, "Go to marker", 240.0f, Lives("GoToMk", 111),
                             In(111, "GoToMarkerModeAa", 2, "Mode", R"({"Value": 2, "Default": 2})") + "," +
                                 In(111, "GoToMarkerMarker", 23, "Marker", R"({"Parent": 7031, "Filter": 30, "Local": true})"),
                             "");
    nodes += "," + LayerNode(112, 114, "Run on marker", 24.0f, "", In(112, "LostMarkerPinAaa", 23, "Marker", R"({"Filter": 30})"),
                             Out(112, "LostMarkerTrigge", 9, "Trigger"), R"({"Marker": 9999})");
    wires += "," + LayerWire(130, "RunOnMarkerTrigg", "GoToMkInLifeAaaa");
    std::string keepingNodes, keepingWires;
    if (!forDesktop)
    {
        // On the keeping layer, from its own Tick: the script, the hostile path and a saved copy,
        // once a second.
        auto oneString = [](int id, int type, const char* label, const std::string& prefix, const std::string& value, float x) {
            return LayerNode(id, type, label, x, Lives(prefix, id), In(id, prefix + "PathAaaaaa", 4, "File path", Text(value)), "",
                             "{}", kKeepingLayer);
        };
        keepingNodes = TickNode(113, "TickRunKeepingAa", kKeepingLayer);
        keepingNodes += "," + oneString(107, 147, "Run .bat file", "Scripa", script.string(), 120.0f);
        keepingNodes += "," + oneString(108, 147, "Run .bat file", "Scripb", files.hostile.string(), 240.0f);
        keepingNodes += "," + oneString(109, 159, "Save project file", "Saveaa", files.copy.string(), 360.0f);
        keepingWires = LayerWire(127, "TickRunKeepingAa", "ScripaInLifeAaaa", kKeepingLayer) + "," +
                       LayerWire(128, "ScripaOutLifeAaa", "ScripbInLifeAaaa", kKeepingLayer) + "," +
                       LayerWire(129, "ScripbOutLifeAaa", "SaveaaInLifeAaaa", kKeepingLayer);
    }
    WriteFile(files.project, ShowText(nodes, wires, globalVariablesJson, forDesktop, keepingNodes, keepingWires));
    return files;
}
}  // namespace vxtest
