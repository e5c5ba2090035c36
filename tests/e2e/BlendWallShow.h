// Projects for the blend runs: projectors in a row 4 m apart, 10 m in front of one wall and
// lighting 8 m of it each, so that neighbours share half their images. Each projector's
// program hands its AutoBlend node's mask straight to its output.
#pragma once

#include "e2e/ProjectText.h"

#include <cmath>
#include <string>

namespace vxtest
{
struct BlendWallShow
{
    int projectors = 2;
    int width = 640, height = 360;
    // The wall stands at (wallX, 0, 0), wallWidth by 12 m; the projectors' ids follow it from
    // wallId + 10.
    int wallId = 7300;
    int wallX = 2;
    int wallWidth = 20;
    // The programs' pin keys start with this letter, their ids from programBase.
    char keyLetter = 'D';
    int programBase = 9100;
    // More members of each projector's "Data", each followed by ", ".
    std::string projectorData;
    // The project's "Autoblend" section.
    std::string autoblend = R"({"Ramp": 0.0, "BlendWithDistance": false})";
};

// A 16-letter key: the letter and the projector's index, the name, then "a" up to the length.
inline std::string BlendPinKey(char letter, int index, const char* name)
{
    std::string key = letter + std::to_string(index) + name;
    key.resize(16, 'a');
    return key;
}

// Tick runs the output node; the AutoBlend node's mask is the output.
inline std::string BlendMaskProgram(const BlendWallShow& show, int projector, int index)
{
    const int base = show.programBase + 10 * index;
    const char l = show.keyLetter;
    const std::string run = BlendPinKey(l, index, "TickRun"), inLife = BlendPinKey(l, index, "OutInLife"),
                      mask = BlendPinKey(l, index, "BlendMask"), texture = BlendPinKey(l, index, "OutTexture");
    const std::string tick = Node(base + 1, 1, "Tick", 24.0f, "", "", Pin(base + 1, run.c_str(), 9, "Run", true), projector);
    const std::string blend =
        Node(base + 2, 95, "AutoBlend", 24.0f, "", "", Pin(base + 2, mask.c_str(), 7, "Blend mask", true), projector);
    const std::string output = Node(base + 3, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(base + 3, inLife.c_str(), 9, "", false),
                                    Pin(base + 3, texture.c_str(), 7, "Texture", false), "", projector);
    return R"({"VXId": )" + std::to_string(base) + R"(, "Variables": [], "Nodes": [)" + tick + "," + blend + "," + output +
           R"(], "Connections": [)" + Wire(base + 4, run.c_str(), inLife.c_str(), projector) + "," +
           Wire(base + 5, mask.c_str(), texture.c_str(), projector) + R"(], "Comments": []})";
}

inline std::string BlendWallProject(const BlendWallShow& show)
{
    const double vfov = 2.0 * std::atan(0.4 * show.height / show.width) * 180.0 / 3.14159265358979323846;
    std::string objects = R"(
    {"VXId": )" + std::to_string(show.wallId) +
                          R"(, "VXType": 0, "Type": 11, "Name": "Wall", "Pos": [)" + std::to_string(show.wallX) +
                          R"(, 0, 0], "Rot": [0.70710678, 0, 0, 0.70710678],
     "Size": [)" + std::to_string(show.wallWidth) +
                          R"(, 1, 12], "RenderMode": 1,
     "Data": {"Type": 0, "Autoblend": true, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}})";
    for (int i = 0; i < show.projectors; ++i)
    {
        const int id = show.wallId + 10 + i;
        objects += R"(,
    {"VXId": )" + std::to_string(id) + R"(, "VXType": 0, "Type": 4, "Name": "Projector )" + std::to_string(i + 1) +
                   R"(", "Pos": [)" + std::to_string(4 * i) + R"(, 0, 10],
     "Data": {"Resolution": [)" + std::to_string(show.width) + ", " + std::to_string(show.height) + "], " +
                   show.projectorData + R"("Viewport": true, "Sources": [)" + std::to_string(show.wallId) +
                   R"(], "Setup": )" + BlendMaskProgram(show, id, i) + R"(, "Capture": {"VFov": )" + std::to_string(vfov) +
                   R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0}}})";
    }
    return R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [)" +
           objects + R"(]},
  "Autoblend": )" + show.autoblend +
           R"(
})";
}
}  // namespace vxtest
