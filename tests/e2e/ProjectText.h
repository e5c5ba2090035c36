// Pieces of hand-written project files for the runs of the built program: the JSON text of a
// node pin, a node and a wire of a layer's node program (window 5022 unless told).
#pragma once

#include <filesystem>
#include <string>

namespace vxtest
{
// Files of version "4.0.0-dev" keep the pin types from 37 on one lower than the program: the
// Mapping pin (89) is stored as 88.
constexpr int kStoredMappingPinType = 88;

std::string Pin(int parent, const char* id, int type, const char* name, bool output, const std::string& data = "{}");
// lives: the extra members of the node's life pins (", \"InLife\": ..."), or empty.
std::string Node(int id, int type, const char* name, float x, const std::string& lives, const std::string& inputs,
                 const std::string& outputs, int window = 5022);
// A pin's "Data" holding the value (JSON text) as value and default, or the text as value.
std::string Value(const std::string& v);
std::string StringValue(const std::string& text);
// Text as the inside of a JSON string (quotes and backslashes escaped).
std::string JsonStringText(const std::string& text);
// The node with its empty "Data" replaced by the data given (JSON text).
std::string WithData(std::string node, const std::string& data);
// A Convert node of the converter kind, from one pin type to another.
std::string ConvertNode(int id, int kind, int from, int to, const char* inputPin, const char* outputPin, float x,
                        int window = 5022);
// A device of the project's "Devices" section: its type, name, direction, Running, and its own
// members (JSON text) as "Data"; it runs on this machine only.
std::string DeviceRecord(int id, int type, const char* name, bool sender, const std::string& data, bool running = true);
// A plain wire from one pin to another, named by their ids.
std::string Wire(int id, const char* from, const char* to, int window = 5022);
// The life pins of a node as its members (", \"InLife\": ..., \"OutLife\": ..."): pins
// prefix + "InLifeAaaa" and prefix + "OutLifeAaa" of node id.
std::string LifePins(int id, const std::string& prefix);

// The nodes most test shows are made of:
// - the Tick node (id 1, or given), whose "Run" output "TickRunOutputAaa" starts a lifeline;
std::string TickNode(int id = 1, const char* runPin = "TickRunOutputAaa", int window = 5022);
// - a Checkerboard of the size and cells, black then white, its output named outputPin;
std::string CheckerboardNode(int id, int width, int height, int columns, int rows,
                             const char* outputPin = "CheckerOutputAaa", int window = 5022);
// - a Render texture node whose Mapping names the stage object mapping; its pins are the
//   six-letter prefix followed by "InLifeAaaa", "OutLifeAaa", "MappingAaa" and "TextureAaa".
std::string RenderTextureNode(int id, const char* pinPrefix, const std::string& mapping, int window = 5022);
// - a Get data node of kind 18 (a device's name, picture and state) on the device given, its
//   outputs "FeedNameAaaaaaaa", "FeedTextureAaaaa", "FeedEnabledAaaaa" and "FeedActiveAaaaaa";
std::string DevicePictureNode(int id, int device);

// A show of one canvas "Pattern" (7001, its whole area 7101) of width x height, shown whole on
// one output "Main" (7201) of the same size, and a timeline "Pattern show" that plays on open
// with one layer "Pattern layer" (5022, 0 to layerSeconds) holding the nodes and wires given.
// The timeline runs on the clock, not on frames: a loaded machine may take a minute for a few
// hundred frames, and a show that ended before the last frame leaves black canvases. So the
// layer lasts ten minutes unless a test asks for its end.
std::string CanvasOnOutputShow(int width, int height, const std::string& nodes, const std::string& wires,
                               double layerSeconds = 600.0);
// As CanvasOnOutputShow, with a second canvas "Analysis" (7002, area 7102) of the same size, not
// on any output, and a second layer "Analysis layer" (5023, window 5023) on "Track 2" playing
// alongside the first, holding nodes2 and wires2.
std::string TwoLayerCanvasShow(int width, int height, const std::string& nodes, const std::string& wires,
                               const std::string& nodes2, const std::string& wires2, double layerSeconds = 600.0);
// A show of two canvases "Canvas 1" (7001, area 7101, show index 1) and "Canvas 2" (7002, area
// 7102, show index 2) of width x height, the first shown whole on the output "Main" (7201), and
// the timeline "Pattern show" with one layer "Pattern layer" (5022) holding the nodes and wires
// given. sections: further members of the project (JSON text ending in a comma, such as a
// "Global.Variables" section), or empty.
std::string TwoCanvasShow(int width, int height, const std::string& nodes, const std::string& wires,
                          const std::string& sections = "", double layerSeconds = 600.0);
// A ".cube" table written beside a project (LUT_3D_SIZE 5): every colour c becomes 1 - c at
// the table's entries.
void WriteInvertCube(const std::filesystem::path& path);
// What the Texture LUT node makes of a channel through that table: the colour is the 3D
// coordinate without half-texel scaling, so only 0, 0.5 and 1 land on entries; in between the
// look-up is linear.
float InvertedThroughCube(float c);
}
