/*
 * Builds the JSON text of whole project files by joining strings, so a test can write a small show
 * to disk and open it in the program. Pins are made first and joined with commas into nodes, nodes
 * and wires fill a layer, and the show builders wrap the layers in canvases, a timeline and one
 * output. No JSON library takes part: arguments are spliced in as given, so the caller supplies
 * valid fragments, escaped text and matching ids. The cube functions at the end write a colour
 * table and compute the value a test can expect from it.
 */
#include "e2e/ProjectText.h"

#include <algorithm>
#include <fstream>

namespace vxtest
{
// "[width, height]", built in steps: GCC 12 warns falsely (a memcpy bound past any object) on the
// one-expression form once it is inlined into the long show texts.
static std::string SizeText(int width, int height)
{
    std::string text = "[";
    text += std::to_string(width);
    text += ", ";
    text += std::to_string(height);
    text += ']';
    return text;
}

// The pin's id is what a wire names as its end, while parent repeats the number of the node that
// holds it. data is inserted unquoted and has to be one complete JSON value; name and id go
// between quotes as they are, so quotes or backslashes in them need JsonStringText first.
std::string Pin(int parent, const char* id, int type, const char* name, bool output, const std::string& data)
{
    return std::string(R"({"VXType": 26, "Parent": )") + std::to_string(parent) + R"(, "ID": ")" + id +
           R"(", "Type": )" + std::to_string(type) + R"(, "Description": ")" + name + R"(", "IsOutput": )" +
           (output ? "true" : "false") + R"(, "Watch": false, "Flags": 0, "Data": )" + data + "}";
}

// inputs and outputs are pins joined by commas without the enclosing brackets, and an empty string
// gives an empty list. lives lands straight after a finished member, so it has to begin with its
// own comma, as the text from LifePins does. The empty "Data" stays the last member because
// WithData looks for it at the end.
std::string Node(int id, int type, const char* name, float x, const std::string& lives, const std::string& inputs,
                 const std::string& outputs, int window)
{
    return std::string(R"({"VXId": )") + std::to_string(id) + R"(, "VXType": 2, "ElementType": 0, "Window": )" +
           std::to_string(window) + R"(, "Type": )" + std::to_string(type) + R"(, "_name": ")" + name +
           R"(", "Pos": [)" + std::to_string(x) +
           R"(, 24.0], "Name": "", "Notes": "", "Notes.show": false, "Passthrough": false, "Preview": true)" + lives +
           R"(, "Inputs": [)" + inputs + R"(], "Outputs": [)" + outputs + R"(], "Data": {}})";
}

std::string DeviceRecord(int id, int type, const char* name, bool sender, const std::string& data, bool running)
{
    // The last digit of the id picks the height, so devices with consecutive ids don't cover one
    // another: id 5103 gives 3 * 80 and the position [100.0, 240.0]. Ids that differ by ten share
    // a place.
    return "{\"VXId\": " + std::to_string(id) + ", \"VXType\": 3, \"Type\": " + std::to_string(type) +
           ", \"_name\": \"" + name + "\", \"Pos\": [100.0, " + std::to_string(id % 10 * 80) +
           ".0], \"Name\": \"" + name + "\", \"Notes\": \"\", \"Notes.show\": false, \"IsSender\": " +
           (sender ? "true" : "false") + ", \"Thumbnail\": false, \"Running\": " + (running ? "true" : "false") +
           ", \"LogMessages\": true, \"WorkOn\": [\"localhost~127.0.0.1\"], \"ForwardData\": false, "
           "\"DMXIndex\": -1, \"Data\": " + data + "}";
}

// With a six-letter prefix both ids come to sixteen characters, the length of the other pin ids
// written here. The pins have type 9, the same as the Tick node's "Run" output, which a wire can
// therefore lead to the "InLife" pin.
std::string LifePins(int id, const std::string& prefix)
{
    return R"(, "InLife": )" + Pin(id, (prefix + "InLifeAaaa").c_str(), 9, "", false) + R"(, "OutLife": )" +
           Pin(id, (prefix + "OutLifeAaa").c_str(), 9, "", true);
}

std::string Value(const std::string& v) { return R"({"Value": )" + v + R"(, "Default": )" + v + "}"; }

std::string StringValue(const std::string& text) { return R"({"Value": ")" + text + R"(", "Default": ""})"; }

std::string JsonStringText(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        // The backslash goes in front of the character, which is then added as usual: a"b becomes
        // a\"b. Control characters such as line breaks pass unchanged, so the text must not hold
        // them.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string WithData(std::string node, const std::string& data)
{
    // Pins without data end in this same text, so the search runs from the back, where the node's
    // own "Data" stands. Searching from the front would fill a pin instead. Use this once per
    // node: a second call would hit the last empty pin, or throw std::out_of_range if there is
    // none. The final brace closes the node and is put back with the new data.
    const std::string empty = "\"Data\": {}}";
    node.replace(node.rfind(empty), empty.size(), "\"Data\": " + data + "}");
    return node;
}

std::string DevicePictureNode(int id, int device)
{
    // The device is tied to the node through the data of its "Device" input, not through a wire.
    const std::string parent = "{\"Parent\": " + std::to_string(device) + "}";
    return WithData(Node(id, 161, "Get data", 240.0f, "", Pin(id, "FeedDeviceAaaaaa", 18, "Device", false, parent),
                         Pin(id, "FeedNameAaaaaaaa", 4, "Name", true) + "," +
                             Pin(id, "FeedTextureAaaaa", 7, "Texture", true) + "," +
                             Pin(id, "FeedEnabledAaaaa", 3, "Enabled", true) + "," +
                             Pin(id, "FeedActiveAaaaaa", 3, "Active", true)),
                    "{\"Type\": 18}");
}

std::string ConvertNode(int id, int kind, int from, int to, const char* inputPin, const char* outputPin, float x,
                        int window)
{
    // from and to become the types of the two pins, and kind goes into the node's data; nothing
    // here checks that the three fit together.
    return WithData(Node(id, 10, "Convert", x, "", Pin(id, inputPin, from, "Input", false),
                         Pin(id, outputPin, to, "Output", true), window),
                    "{\"Converter\": " + std::to_string(kind) + "}");
}

std::string Wire(int id, const char* from, const char* to, int window)
{
    // "ElementType" 1 sets a wire apart from a node, which has 0; both carry the window of the
    // layer they belong to. The pin ids are not checked against the nodes, so a misspelt one still
    // gives valid JSON.
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 2, "ElementType": 1, "Type": 1, "Window": )" +
           std::to_string(window) + R"(, "Node0": ")" + from + R"(", "Node1": ")" + to + R"("})";
}

std::string TickNode(int id, const char* runPin, int window)
{
    return Node(id, 1, "Tick", 24.0f, "", "", Pin(id, runPin, 9, "Run", true), window);
}

std::string CheckerboardNode(int id, int width, int height, int columns, int rows, const char* outputPin, int window)
{
    const std::string size = SizeText(width, height);
    // The output has pin type 7, the type of the Render texture node's "Texture" input, so one
    // wire joins the two.
    return Node(id, 182, "Checkerboard", 240.0f, "",
                Pin(id, "CheckerResolutio", 21, "Resolution", false, R"({"Value": )" + size + R"(, "Default": )" + size + "}") +
                    "," + Pin(id, "CheckerColumnsAa", 2, "Columns", false, R"({"Value": )" + std::to_string(columns) + "}") +
                    "," + Pin(id, "CheckerRowsAaaaa", 2, "Rows", false, R"({"Value": )" + std::to_string(rows) + "}") +
                    "," + Pin(id, "CheckerColorOneA", 6, "Color 1", false, R"({"Value": [0, 0, 0, 1], "Default": [0, 0, 0, 1]})") +
                    "," + Pin(id, "CheckerColorTwoA", 6, "Color 2", false, R"({"Value": [1, 1, 1, 1], "Default": [1, 1, 1, 1]})"),
                Pin(id, outputPin, 7, "Output", true), window);
}

std::string RenderTextureNode(int id, const char* pinPrefix, const std::string& mapping, int window)
{
    const std::string p(pinPrefix);
    // mapping is spliced in unquoted as the "Parent" value, so it has to be JSON text: 7101 gives
    // {"Parent": 7101}. The node has no outputs besides its life pin.
    return Node(id, 5, "Render texture", 480.0f, LifePins(id, p),
                Pin(id, (p + "MappingAaa").c_str(), kStoredMappingPinType, "Mapping", false, R"({"Parent": )" + mapping + "}") +
                    "," + Pin(id, (p + "TextureAaa").c_str(), 7, "Texture", false),
                "", window);
}

namespace
{
// A canvas of the size; a show index of -1 leaves it without one.
std::string Canvas(int id, int area, const char* name, const char* hash, const std::string& size, int index = -1)
{
    const std::string indexMember = index < 0 ? "" : R"(, "DMXIndex": )" + std::to_string(index);
    // The canvas has two ids: its own, and that of its area inside "Data". The output in Show
    // takes its picture by the area's id.
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 0, "Type": 0, "Name": ")" + name + R"(")" + indexMember +
           R"(, "Data": {"Res": )" + size + R"(, "VXId": )" + std::to_string(area) + R"(, "Hash": ")" + hash +
           R"(", "Blocks": []}})";
}

// A layer on the lane of the index (its "Pos" y), from 0 for the given seconds.
std::string Layer(int id, const char* name, int lane, const std::string& seconds, const std::string& nodes,
                  const std::string& wires)
{
    // The layer and its "Setup" share one id, and that is the window its nodes and wires have to
    // carry: 5022 for the first layer, 5023 for the second. "Timeline" must stay equal to the
    // timeline id in Show.
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 29, "Name": ")" + name +
           R"(", "Timeline": 5020, "Pos": [0.0, )" + std::to_string(lane) + R"(.0], "Size": )" + seconds + R"(, "Setup": {"VXId": )" +
           std::to_string(id) + R"(, "Variables": [], "Nodes": [)" + nodes + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}})";
}

// sections: further members of the project (JSON text ending in a comma), or empty.
std::string Show(int width, int height, const std::string& canvases, const std::string& lanes,
                 const std::string& layers, const std::string& seconds, const std::string& sections = "")
{
    const std::string size = SizeText(width, height);
    // sections sits between two members, which is why it needs its own trailing comma. The
    // output's block reads area 7101, so the first canvas is the one shown and a second one stays
    // off the output. The output and its block have the canvas size, which maps the picture one to
    // one.
    return R"({
  "Version": "4.0.0-dev",
  )" + sections + R"(
  "Viewport": {"Objects": [)" + canvases + R"(]},
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Pattern show", "Duration": )" + seconds + R"(, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1,
     "Lanes": [)" + lanes + R"(],
     "Layers": [)" + layers + R"(]}]}],
  "Focused": 5020,
  "Video.Output": {
    "Master.Opacity": 1, "Master.Volume": 1, "LatencyOnPrimary": 0, "Dist": false, "Inputs": [],
    "Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Main", "Bound": true, "Mapped": true, "vSync": false, "HostAddr": "127.0.0.1",
       "PosSize": [0, 0, )" + std::to_string(width) + ", " + std::to_string(height) + R"(], "Blocks.Root": 7211, "Hash": "MainOutputAbcdef", "Blocks": [
        {"VXId": 7221, "VXType": 20, "UlDock": [0, 0], "Resolution": )" + size + R"(, "Rot": 0, "FlipH": false,
         "FlipV": false, "UseLayout": false, "OwnerTag": "MainOutputAbcdef", "Input.VXId": 7101}]}]}
})";
}
}  // namespace

std::string CanvasOnOutputShow(int width, int height, const std::string& nodes, const std::string& wires,
                               double layerSeconds)
{
    const std::string size = SizeText(width, height);
    // The same text serves as layer length and timeline duration, so both end together; 600.0
    // becomes 600.000000.
    const std::string seconds = std::to_string(layerSeconds);
    return Show(width, height, Canvas(7001, 7101, "Pattern", "PatternCanvasAbc", size),
                R"({"VXId": 5021, "VXType": 16, "Name": "Track 1"})",
                Layer(5022, "Pattern layer", 0, seconds, nodes, wires), seconds);
}

// nodes2 and wires2 have to be built with window 5023, since the builders' default of 5022 belongs
// to the first layer.
std::string TwoLayerCanvasShow(int width, int height, const std::string& nodes, const std::string& wires,
                               const std::string& nodes2, const std::string& wires2, double layerSeconds)
{
    const std::string size = SizeText(width, height);
    const std::string seconds = std::to_string(layerSeconds);
    return Show(width, height,
                Canvas(7001, 7101, "Pattern", "PatternCanvasAbc", size) + ",\n    " +
                    Canvas(7002, 7102, "Analysis", "AnalysisCanvasAb", size),
                R"({"VXId": 5021, "VXType": 16, "Name": "Track 1"}, {"VXId": 5024, "VXType": 16, "Name": "Track 2"})",
                Layer(5022, "Pattern layer", 0, seconds, nodes, wires) + ",\n      " +
                    Layer(5023, "Analysis layer", 1, seconds, nodes2, wires2),
                seconds);
}

std::string TwoCanvasShow(int width, int height, const std::string& nodes, const std::string& wires,
                          const std::string& sections, double layerSeconds)
{
    const std::string size = SizeText(width, height);
    const std::string seconds = std::to_string(layerSeconds);
    return Show(width, height,
                Canvas(7001, 7101, "Canvas 1", "FirstCanvasAbcde", size, 1) + ",\n    " +
                    Canvas(7002, 7102, "Canvas 2", "SecondCanvasAbcd", size, 2),
                R"({"VXId": 5021, "VXType": 16, "Name": "Track 1"})",
                Layer(5022, "Pattern layer", 0, seconds, nodes, wires), seconds, sections);
}

void WriteInvertCube(const std::filesystem::path& path)
{
    std::ofstream out(path);
    out << "TITLE \"invert\"\nLUT_3D_SIZE 5\n";
    // Red runs fastest and blue slowest, the order a .cube file is read in. The 125 rows go from 1
    // 1 1 to 0 0 0, and dividing by 4.0 keeps the steps fractional: r = 1 gives 0.75.
    for (int b = 0; b < 5; ++b)
        for (int g = 0; g < 5; ++g)
            for (int r = 0; r < 5; ++r) out << 1.0 - r / 4.0 << " " << 1.0 - g / 4.0 << " " << 1.0 - b / 4.0 << "\n";
}

float InvertedThroughCube(float c)
{
    // t is the position among the five entries, counted from the first one's centre. For c = 0.25
    // it is 0.75, so the result is 0.8125 and not the exact inverse 0.75. The clamp holds the edge
    // entries: c up to 0.1 gives 1, and c from 0.9 gives 0.
    const float t = std::clamp(c * 5.0f - 0.5f, 0.0f, 4.0f);
    return 1.0f - t / 4.0f;
}
}  // namespace vxtest
