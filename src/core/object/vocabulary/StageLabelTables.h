// Label tables of stage objects and content: stage-object types and their icons, screen,
// thrower and primitive variants, render modes, content overrides and sources, shadow filters,
// resolution presets, colour channels, blend modes and the image and text values of integer pins.
#pragma once

#include "core/object/vocabulary/LabelTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum ObjectRenderMode_ : int32_t
{
    ObjectRenderMode_Shaded = 0,
    ObjectRenderMode_Unshaded = 1,
    ObjectRenderMode_Wireframe = 2,
};

enum ContentOverride_ : int32_t
{
    ContentOverride_None = 0,
    ContentOverride_Black = 1,
    ContentOverride_White = 2,
    ContentOverride_BlackAndWhite = 3,
    ContentOverride_ID = 4,
    ContentOverride_CirclesAndLines = 5,
    ContentOverride_EditColor = 6,
    ContentOverride_PixelChessboard = 7,
    ContentOverride_DotPattern = 8,
    ContentOverride_TravelingGradient = 9,
    ContentOverride_MachineEditColor = 10,
    ContentOverride_TravelingLines = 11,
    ContentOverride_Strobe = 12,
};

enum RGBAChannel_ : int32_t
{
    RGBAChannel_Alpha = 0,
    RGBAChannel_Red = 1,
    RGBAChannel_Green = 2,
    RGBAChannel_Blue = 3,
};

enum NodeBlendingMode_ : int32_t
{
    NodeBlendingMode_Normal = 0,
    NodeBlendingMode_Add = 1,
    NodeBlendingMode_Subtract = 2,
    NodeBlendingMode_Multiply = 3,
    NodeBlendingMode_Difference = 4,
    NodeBlendingMode_Lighten = 5,
    NodeBlendingMode_Darken = 6,
    NodeBlendingMode_Average = 7,
    NodeBlendingMode_ColorBurn = 8,
    NodeBlendingMode_ColorDodge = 9,
    NodeBlendingMode_Exclusion = 10,
    NodeBlendingMode_Glow = 11,
    NodeBlendingMode_Overlay = 12,
    NodeBlendingMode_HardLight = 13,
    NodeBlendingMode_SoftLight = 14,
    NodeBlendingMode_Screen = 15,
    NodeBlendingMode_Phoenix = 16,
    NodeBlendingMode_Negation = 17,
    NodeBlendingMode_PremultipliedAlpha = 18,
    NodeBlendingMode_HSVHue = 19,
    NodeBlendingMode_HSVSaturation = 20,
};

enum GradientType_ : int32_t
{
    GradientType_Linear = 0,
    GradientType_Radial = 1,
    GradientType_Uniform = 2,
};

struct StageObjectTypeInfo
{
    int32_t type = 0;
    int32_t icon = 0;
    std::string name;
};

// Position equals the stage-object type.
extern std::vector<std::unique_ptr<StageObjectTypeInfo>> StageObjectTypeList;

struct RenderModeEntry
{
    int32_t value = 0;
    std::string label;
};

extern std::vector<std::unique_ptr<RenderModeEntry>> ObjectRenderModeList;

extern const LabelTable<15> IndexableObjectTypeLabels;
extern const LabelTable<4> PrimitiveShapeLabels;

// The toolbar's screen and thrower buttons create the type at position 0; choosing another type
// swaps it to the front (ChooseVideoScreenType, ChooseThrowerType), so these two stay writable.
// The order is not saved.
extern LabelTable<4> VideoScreenTypeLabels;
extern LabelTable<5> ThrowerTypeLabels;

// Toolbar icon of a screen or thrower type, chosen by value; -1 for an unknown value.
int32_t VideoScreenTypeIcon(int32_t value);
int32_t ThrowerTypeIcon(int32_t value);

// Makes the entry with this value the toolbar default by swapping it with position 0.
void ChooseVideoScreenType(int32_t value);
void ChooseThrowerType(int32_t value);

// Puts both tables back into their initial order (start-up state).
void ResetStageTypeMenuOrder();

// Values differ from positions here: "Edit color" (value 6) stands last, so readers look the
// current override up by value.
extern const LabelTable<13> ContentOverrideLabels;
extern const LabelTable<7> ContentSourceLabels;
extern const LabelTable<4> ShadowFilterLabels;
extern const LabelTable<4> ResolutionPresetLabels;
extern const LabelTable<4> RGBAChannelLabels;
extern const LabelTable<21> NodeBlendingModeLabels;
extern const LabelTable<4> AlphaBlendModeLabels;
extern const LabelTable<4> FitModeLabels;
extern const LabelTable<3> GradientTypeLabels;
extern const LabelTable<3> CsvSeparatorLabels;
extern const LabelTable<4> MessageLevelLabels;

void BuildStageObjectTypeList();
void BuildObjectRenderModeList();
