// The layout tables, laid out kind by kind; the names are the pin names saved programs carry.
#include "logicdata/ObjectDataLayouts.h"

#include "core/object/VXObject.h"

namespace
{
constexpr int32_t F = 1, I = 2, B = 3, S = 4, TEX = 7, TC = 10, V3 = 13, VP = 16, CANVAS = 17, DEV = 18,
                  ASSET = 19, RES = 21, OBJ = 23, TR = 81, MAP = 89;

const std::vector<ObjectDataPin> kPlacedPins = {{S, "Name"}, {I, "Index"}, {V3, "Position"}, {V3, "Rotation"}};
const std::vector<ObjectDataPin> kAssetPins = {{S, "Name"}, {S, "Path"}, {I, "Index"}};

std::vector<ObjectDataPin> Join(std::vector<ObjectDataPin> head, std::initializer_list<ObjectDataPin> tail)
{
    head.insert(head.end(), tail);
    return head;
}

const std::vector<ObjectDataLayout>& GetLayouts()
{
    static const std::vector<ObjectDataLayout> layouts = {
        {18, DEV, "Device", -1, {{S, "Name"}, {TEX, "Texture"}, {B, "Enabled"}, {B, "Active"}}},
        {24, -1, "", -1, {{S, "Name"}, {S, "IP"}, {B, "Primary"}}},
        {25, -1, "", -1, {{I, "FPS"}, {F, "Draw time"}, {F, "VRAM usage"}}},
        {26, CANVAS, "Canvas", -1, {{S, "Name"}, {RES, "Resolution"}, {I, "Index"}, {F, "Output opacity"}}},
        {27, OBJ, "Section", VXType_Section,
         {{S, "Name"}, {TC, "Start"}, {TC, "Duration"}, {TC, "Time"}, {TC, "Time to"}, {F, "Master fade"},
          {F, "Master volume"}}},
        {28, OBJ, "Timeline", VXType_Timeline,
         {{S, "Name"}, {TC, "Duration"}, {B, "Playing"}, {B, "Paused"}, {B, "Stopped"}, {TC, "Time"},
          {TC, "Fade in"}, {TC, "Fade out"}, {B, "Is synced"}}},
        {29, OBJ, "Marker", VXType_Marker,
         {{S, "Name"}, {TC, "Time"}, {TC, "Time to"}, {I, "Action on playhead pass"}, {B, "Use as cue"}}},
        {30, OBJ, "Layer", VXType_Layer,
         {{S, "Name"}, {I, "Lane"}, {TC, "Start"}, {TC, "Duration"}, {TC, "Time"}, {F, "Master fade"},
          {F, "Master volume"}, {TC, "Cross fade time"}}},
        {31, OBJ, "Video output", VXType_VideoOutput, {{S, "Name"}, {B, "Enabled"}, {B, "Content override"}}},
        {32, VP, "Object", 1,
         Join(kPlacedPins, {{V3, "Size"}, {RES, "Resolution"}, {F, "Output opacity"}, {B, "Content override"}})},
        {33, VP, "Object", 3,
         Join(kPlacedPins, {{RES, "Resolution"}, {F, "Output opacity"}, {F, "FOV"}, {F, "Throw ratio"},
                            {F, "Vertical shift"}, {F, "Horizontal shift"}, {B, "Content override"}})},
        {34, VP, "Object", 4,
         Join(kPlacedPins, {{RES, "Resolution"}, {F, "Output opacity"}, {I, "Lumens"}, {F, "FOV"}, {F, "Throw ratio"},
                            {F, "Vertical shift"}, {F, "Horizontal shift"}, {B, "Content override"}})},
        {35, VP, "Object", 14,
         Join(kPlacedPins, {{RES, "Resolution"}, {F, "Output opacity"}, {F, "FOV"}, {F, "Throw ratio"},
                            {F, "Vertical shift"}, {F, "Horizontal shift"}})},
        {36, VP, "Object", 6,
         Join(kPlacedPins, {{V3, "Size"}, {RES, "Resolution"}, {F, "Output opacity"}, {I, "Start universe"},
                            {I, "Start channel"}, {B, "Content override"}})},
        {38, VP, "Object", 11, Join(kPlacedPins, {{V3, "Size"}})},
        {39, VP, "Object", 12,
         Join(kPlacedPins, {{V3, "Size"}, {RES, "Resolution"}, {F, "Output opacity"}, {B, "Content override"}})},
        {40, VP, "Object", 9, Join(kPlacedPins, {{V3, "Size"}})},
        {41, VP, "Object", 16, kPlacedPins},
        {42, VP, "Object", 13, kPlacedPins},
        {43, VP, "Object", 15, Join(kPlacedPins, {{V3, "Size"}})},
        {44, ASSET, "Asset", 2, Join(kAssetPins, {{RES, "Resolution"}, {F, "FPS"}, {TC, "Duration"}})},
        {45, ASSET, "Asset", 8, Join(kAssetPins, {{TC, "Duration"}})},
        {46, ASSET, "Asset", 2, Join(kAssetPins, {{RES, "Resolution"}})},
        {47, ASSET, "Asset", 4, kAssetPins},
        {48, ASSET, "Asset", 64, kAssetPins},
        {49, ASSET, "Asset", 32, kAssetPins},
        {96, ASSET, "Asset", 1024, kAssetPins},
        {89, MAP, "Mapping", -1, {{S, "Name"}, {TEX, "Texture"}, {RES, "Resolution"}}},
        {90, MAP, "Mapping", -1, {{RES, "Resolution"}}},
        {92, MAP, "Mapping", -1, {{S, "Name"}}},
        {94, DEV, "Device", -1, {{S, "Name"}}},
        {95, DEV, "Device", -1, {{B, "Enabled"}}},
        {105, OBJ, "Timeline group", VXType_TimelineGroup, {{B, "Engaged"}, {B, "Enabled grace period"}}},
    };
    return layouts;
}

const std::vector<ObjectDataLayout>& SetLayouts()
{
    static const std::vector<ObjectDataLayout> layouts = {
        {50, CANVAS, "Canvas", -1, {{S, "Name"}}},
        {51, CANVAS, "Canvas", -1, {{RES, "Resolution"}}},
        {54, VP, "Viewport object", -1, {{S, "Name"}}},
        {55, VP, "Viewport object", -1, {{V3, "Position"}}},
        {56, VP, "Viewport object", -1, {{V3, "Rotation"}}},
        {57, VP, "Viewport object", -1, {{V3, "Size"}}},
        {58, VP, "Viewport object", -1, {{F, "Output opacity"}}},
        {84, VP, "Viewport object", 12, {{S, "Mesh path"}}},
        {87, VP, "Viewport object", -1, {{TR, "Transform"}}},
        {101, VP, "Viewport object", -1, {{B, "Hidden"}}},
        {59, ASSET, "Asset", -1, {{S, "Name"}}},
        {60, OBJ, "Timeline", VXType_Timeline, {{S, "Name"}}},
        {61, OBJ, "Timeline", VXType_Timeline, {{TC, "Duration"}}},
        {62, OBJ, "Timeline", VXType_Timeline, {{F, "Fade in"}}},
        {63, OBJ, "Timeline", VXType_Timeline, {{F, "Fade out"}}},
        {88, OBJ, "Timeline", VXType_Timeline, {{I, "State"}}},
        {97, OBJ, "Timeline", VXType_Timeline, {{TC, "Time"}}},
        {102, OBJ, "Timeline", VXType_Timeline, {{F, "Master fade"}}},
        {103, OBJ, "Timeline", VXType_Timeline, {{F, "Volume"}}},
        {104, OBJ, "Timeline", VXType_Timeline, {{F, "Speed multiplier"}}},
        {105, OBJ, "Timeline group", VXType_TimelineGroup, {{B, "Engaged"}, {B, "Enable grace period"}}},
        {64, OBJ, "Section", VXType_Section, {{S, "Name"}}},
        {65, OBJ, "Section", VXType_Section, {{F, "Master fade"}}},
        {66, OBJ, "Section", VXType_Section, {{F, "Master volume"}}},
        {67, OBJ, "Section", VXType_Section, {{F, "Fade in"}}},
        {68, OBJ, "Section", VXType_Section, {{F, "Fade out"}}},
        {69, OBJ, "Layer", VXType_Layer, {{S, "Name"}}},
        {70, OBJ, "Layer", VXType_Layer, {{F, "Master fade"}}},
        {71, OBJ, "Layer", VXType_Layer, {{F, "Master volume"}}},
        {72, OBJ, "Layer", VXType_Layer, {{F, "Cross fade"}}},
        {73, OBJ, "Layer", VXType_Layer, {{F, "Fade in"}}},
        {74, OBJ, "Layer", VXType_Layer, {{F, "Fade out"}}},
        {93, OBJ, "Layer", VXType_Layer, {{B, "Enabled"}}},
        {98, OBJ, "Layer", VXType_Layer, {{F, "Start time"}}},
        {99, OBJ, "Layer", VXType_Layer, {{F, "Duration"}}},
        {75, OBJ, "Marker", VXType_Marker, {{S, "Name"}}},
        {76, OBJ, "Marker", VXType_Marker, {{TC, "Time point"}}},
        {77, OBJ, "Marker", VXType_Marker, {{I, "Action on playhead pass"}}},
        {78, OBJ, "Marker", VXType_Marker, {{B, "Use as cue"}}},
        {79, OBJ, "Video output", VXType_VideoOutput, {{S, "Name"}}},
        {80, OBJ, "Video output", VXType_VideoOutput, {{B, "Enabled"}}},
        {91, OBJ, "Video output", VXType_VideoOutput, {{F, "Fade"}}},
        {86, DEV, "Device", 10037,
         {{B, "Led"}, {B, "IrFilter"}, {I, "Mode"}, {I, "Exposure"}, {I, "Gain"}}},
        {100, -1, "", -1, {{B, "Send DMX"}}},
    };
    return layouts;
}

const ObjectDataLayout* Find(const std::vector<ObjectDataLayout>& layouts, int32_t kind)
{
    for (const ObjectDataLayout& layout : layouts)
        if (layout.kind == kind) return &layout;
    return nullptr;
}
} // namespace

const ObjectDataLayout* FindGetDataLayout(int32_t kind) { return Find(GetLayouts(), kind); }
const ObjectDataLayout* FindSetDataLayout(int32_t kind) { return Find(SetLayouts(), kind); }
