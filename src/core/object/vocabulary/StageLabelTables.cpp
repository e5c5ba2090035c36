// Contents of the stage, content and value label tables, laid out like the tables they come from.
#include "core/object/vocabulary/StageLabelTables.h"

// Empty until BuildStageObjectTypeList runs. The list owns its records, so a pointer into it is
// dead after the next build or clear.
std::vector<std::unique_ptr<StageObjectTypeInfo>> StageObjectTypeList;
std::vector<std::unique_ptr<RenderModeEntry>> ObjectRenderModeList;

// Values are stage-object types with gaps (0, 2, 5, 8 and 10 are absent), so a position is not a
// type: "Thrower" is type 3 at position 1. Some wording also differs from StageObjectTypeList, for
// example type 17 is "3D Sensor" here and "Vortrack sensor" there.
const LabelTable<15> IndexableObjectTypeLabels = {{
    {1, "Video screen"},
    {3, "Thrower"},
    {4, "Projector"},
    {6, "Fixture"},
    {7, "Fixture placement"},
    {9, "NullObject"},
    {11, "Primitive"},
    {12, "3D model"},
    {13, "Marker"},
    {14, "Okul camera"},
    {15, "Prop"},
    {16, "ZovAdaru system"},
    {17, "3D Sensor"},
    {18, "Vortrack system"},
    {19, "Okul system"},
}};

const LabelTable<4> PrimitiveShapeLabels = {{
    {0, "Plane"},
    {1, "Cube"},
    {2, "Sphere"},
    {3, "Cone"},
}};

namespace
{
// Keeps the icon next to the label because the label tables carry only value and text. These
// arrays never change order, so icons stay right however the menus are rearranged.
struct TypeWithIcon
{
    int32_t value;
    const char* label;
    int32_t icon;
};

// Initial order of the two reorderable menus.
constexpr TypeWithIcon kVideoScreenTypes[] = {
    {0, "Video screen", 20},
    {1, "Curved video screen", 64},
    {2, "Dome", 48},
    {3, "Cylindrical video screen", 63},
};

// Value 3 is not used, so value and position part ways even in the initial order: "Ortho thrower"
// is value 4 at position 3.
constexpr TypeWithIcon kThrowerTypes[] = {
    {0, "Perspective thrower", 33},
    {1, "Cubic thrower", 56},
    {2, "Spherical thrower", 55},
    {4, "Ortho thrower", 81},
    {5, "Cylindrical thrower", 82},
};

// N is deduced from the array, so a row added there without resizing the label table fails to
// compile. Being constexpr, it serves both the compile-time initialisers and the run-time reset.
template <std::size_t N>
constexpr LabelTable<N> InitialOrder(const TypeWithIcon (&types)[N])
{
    LabelTable<N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = VLabel{types[i].value, types[i].label};
    return table;
}

// Searches by value, not position: among the throwers 5 gives icon 82, while the unused 3 gives
// -1.
template <std::size_t N>
int32_t IconOf(const TypeWithIcon (&types)[N], int32_t value)
{
    for (const TypeWithIcon& type : types)
        if (type.value == value)
            return type.icon;
    return -1;
}
} // namespace

// constinit makes the compiler fill the table before any dynamic initialiser runs, yet leaves it
// writable for the swaps.
constinit LabelTable<4> VideoScreenTypeLabels = InitialOrder(kVideoScreenTypes);
constinit LabelTable<5> ThrowerTypeLabels = InitialOrder(kThrowerTypes);

int32_t VideoScreenTypeIcon(int32_t value) { return IconOf(kVideoScreenTypes, value); }
int32_t ThrowerTypeIcon(int32_t value) { return IconOf(kThrowerTypes, value); }

void ChooseVideoScreenType(int32_t value)
{
    // The position is looked up afresh because earlier choices may have moved the entry. From 0,
    // 1, 2, 3, choosing 2 gives 2, 1, 0, 3; choosing 3 next gives 3, 1, 0, 2.
    SwapLabelToFront(VideoScreenTypeLabels, PositionOfValue(VideoScreenTypeLabels, value));
}

void ChooseThrowerType(int32_t value)
{
    SwapLabelToFront(ThrowerTypeLabels, PositionOfValue(ThrowerTypeLabels, value));
}

// Overwrites the tables in place, so references to them stay valid, but the user's last choice is
// lost. BuildVocabularyTables ends with this call, so a rebuild resets the menus too.
void ResetStageTypeMenuOrder()
{
    VideoScreenTypeLabels = InitialOrder(kVideoScreenTypes);
    ThrowerTypeLabels = InitialOrder(kThrowerTypes);
}

// Because value 6 stands last, positions 6 to 11 hold values 7 to 12: position 6 is "Pixel
// chessboard". Indexing by value is right only for 0 to 5.
const LabelTable<13> ContentOverrideLabels = {{
    {0, "None"},
    {1, "Black"},
    {2, "White"},
    {3, "Black and white"},
    {4, "ID"},
    {5, "Circles and lines"},
    {7, "Pixel chessboard"},
    {8, "Dot pattern"},
    {9, "Traveling gradient"},
    {10, "Machine edit color"},
    {11, "Traveling lines"},
    {12, "Strobe"},
    {6, "Edit color"},
}};

const LabelTable<7> ContentSourceLabels = {{
    {0, "Canvas"},
    {1, "Visualizer"},
    {2, "Throwers"},
    {3, "Nodes"},
    {4, "TextureShare"},
    {5, "Override"},
    {6, "Calibration points"},
}};

const LabelTable<4> ShadowFilterLabels = {{
    {0, "Basic"},
    {1, "PCF3x3"},
    {2, "PCF4x4"},
    {3, "Random"},
}};

const LabelTable<4> ResolutionPresetLabels = {{
    {0, "UHD 4K"},
    {1, "WUXGA"},
    {2, "Full HD"},
    {3, "HD"},
}};

// Alpha comes first, so red is 1 and not 0 as the usual RGBA order would suggest.
const LabelTable<4> RGBAChannelLabels = {{
    {0, "Alpha"},
    {1, "Red"},
    {2, "Green"},
    {3, "Blue"},
}};

// Values equal positions and match NodeBlendingMode_. Integer pins of dropdown kind 6 hold a
// position in this table, so a row inserted in the middle would change what existing pin values
// mean.
const LabelTable<21> NodeBlendingModeLabels = {{
    {0, "Normal"},
    {1, "Add"},
    {2, "Subtract"},
    {3, "Multiply"},
    {4, "Difference"},
    {5, "Lighten"},
    {6, "Darken"},
    {7, "Average"},
    {8, "ColorBurn"},
    {9, "ColorDodge"},
    {10, "Exclusion"},
    {11, "Glow"},
    {12, "Overlay"},
    {13, "HardLight"},
    {14, "SoftLight"},
    {15, "Screen"},
    {16, "Phoenix"},
    {17, "Negation"},
    {18, "PremultipliedAlpha"},
    {19, "HSV Hue"},
    {20, "HSV Saturation"},
}};

const LabelTable<4> AlphaBlendModeLabels = {{
    {0, "BlendAlpha"},
    {1, "BlendPremultiplied"},
    {2, "BlendAdditive"},
    {3, "Default"},
}};

const LabelTable<4> FitModeLabels = {{
    {0, "Pixel perfect"},
    {1, "Fit"},
    {2, "Crop"},
    {3, "Stretch"},
}};

const LabelTable<3> GradientTypeLabels = {{
    {0, "Linear"},
    {1, "Radial"},
    {2, "Uniform"},
}};

const LabelTable<3> CsvSeparatorLabels = {{
    {0, "Comma"},
    {1, "Semicolon"},
    {2, "Tab"},
}};

const LabelTable<4> MessageLevelLabels = {{
    {0, "Normal"},
    {1, "Warning"},
    {2, "Error"},
    {3, "Success"},
}};

// Rows must stay in type order without gaps, since the position in the finished list is taken as
// the type. A new type goes at the end with the next number, 20.
void BuildStageObjectTypeList()
{
    struct Type { int32_t type; int32_t icon; const char* name; };
    static constexpr Type types[] = {
        {0, 24, "Canvas"},
        {1, 20, "Video screen"},
        {2, 64, "Curved video screen"},
        {3, 33, "Thrower"},
        {4, 17, "Projector"},
        {5, 19, "Camera"},
        {6, 30, "Fixture"},
        {7, 31, "Fixture placement"},
        {8, 29, "Fixture connection"},
        {9, 35, "Null object"},
        {10, 18, "Group"},
        {11, 28, "Primitive"},
        {12, 11, "3D model"},
        {13, 21, "Marker"},
        {14, 44, "Okul"},
        {15, 38, "Prop"},
        {16, 101, "ZovAdaru system"},
        {17, 71, "Vortrack sensor"},
        {18, 65, "Vortrack system"},
        {19, 75, "Okul system"},
    };
    StageObjectTypeList.clear();
    for (const Type& type : types)
        StageObjectTypeList.push_back(
            std::make_unique<StageObjectTypeInfo>(StageObjectTypeInfo{type.type, type.icon, type.name}));
}

// Row order follows ObjectRenderMode_, so value and position agree for 0 to 2.
void BuildObjectRenderModeList()
{
    struct Mode { int32_t value; const char* label; };
    static constexpr Mode modes[] = {
        {0, "Shaded"},
        {1, "Unshaded"},
        {2, "Wireframe"},
    };
    ObjectRenderModeList.clear();
    for (const Mode& mode : modes)
        ObjectRenderModeList.push_back(std::make_unique<RenderModeEntry>(RenderModeEntry{mode.value, mode.label}));
}
