// Contents of the pin data type, variable type and asset kind tables, laid out like the tables
// they come from.
#include "core/object/vocabulary/PinDataTypeTables.h"

std::array<std::unique_ptr<PinDataTypeInfo>, PinDataTypeSlotCount> PinDataTypeTable;
std::vector<std::unique_ptr<TypeMenuEntry>> VariableTypeList;
std::vector<std::unique_ptr<TypeMenuEntry>> AssetKindList;

const LabelTable<4> BitDepthLabels = {{
    {0, "8 bit"},
    {1, "16 bit"},
    {2, "24 bit"},
    {3, "32 bit"},
}};

namespace
{
struct PinDataTypeName
{
    int32_t id;
    const char* name;
};

// Id 37 has no type.
constexpr PinDataTypeName kPinDataTypes[] = {
    {0, "Wildcard"},
    {1, "Float"},
    {2, "Integer"},
    {3, "Boolean"},
    {4, "String"},
    {5, "String array"},
    {6, "Color"},
    {7, "Texture"},
    {8, "OpenCV"},
    {9, "Lifeline"},
    {10, "Timecode"},
    {11, "Vec2"},
    {12, "Vec2 array"},
    {13, "Vec3"},
    {14, "Vec3 array"},
    {15, "Audio"},
    {16, "Viewport object"},
    {17, "Canvas"},
    {18, "Device"},
    {19, "Asset"},
    {20, "Camera properties"},
    {21, "Resolution"},
    {22, "Group name"},
    {23, "VX Object"},
    {24, "Machine data"},
    {25, "Performance data"},
    {26, "Canvas"},
    {27, "Section"},
    {28, "Timeline"},
    {29, "Marker"},
    {30, "Layer"},
    {31, "Video output"},
    {32, "Video screen"},
    {33, "Thrower"},
    {34, "Projector"},
    {35, "Okul"},
    {36, "Fixture"},
    {38, "Primitive"},
    {39, "Imported 3D object"},
    {40, "Null object"},
    {41, "ZovAdaru system"},
    {42, "Marker"},
    {43, "Prop"},
    {44, "Video"},
    {45, "Audio"},
    {46, "Image"},
    {47, "Imported 3D model"},
    {48, "Unreal engine project"},
    {49, "Notch block"},
    {50, "Canvas Name"},
    {51, "Canvas Resolution"},
    {52, "Canvas Output opacity"},
    {53, "Canvas Blending mode"},
    {54, "Viewport object Name"},
    {55, "Viewport object Position"},
    {56, "Viewport object Rotation"},
    {57, "Viewport object Size"},
    {58, "Viewport object Output opacity"},
    {59, "Asset Name"},
    {60, "Timeline Name"},
    {61, "Timeline Duration"},
    {62, "Timeline Fade in"},
    {63, "Timeline Fade out"},
    {64, "Section Name"},
    {65, "Section Master fade"},
    {66, "Section Master volume"},
    {67, "Section Fade in"},
    {68, "Section Fade out"},
    {69, "Layer Name"},
    {70, "Layer Master fade"},
    {71, "Layer Master volume"},
    {72, "Layer Cross fade time"},
    {73, "Layer Fade in"},
    {74, "Layer Fade out"},
    {75, "Marker Name"},
    {76, "Marker Time"},
    {77, "Marker Action on playhead pass"},
    {78, "Marker Use as cue"},
    {79, "Video output Name"},
    {80, "Video output State"},
    {81, "Transform"},
    {82, "Transform array"},
    {83, "Blank"},
    {84, "3D model mesh path"},
    {85, "Event"},
    {86, "Prime camera params"},
    {87, "Viewport object Transform"},
    {88, "Timeline State"},
    {89, "Mapping"},
    {90, "Mapping resolution"},
    {91, "Video output Fade"},
    {92, "Mapping name"},
    {93, "Layer State"},
    {94, "Device Name"},
    {95, "Device State"},
    {96, "TouchDesigner component file"},
    {97, "Timeline Time"},
    {98, "Layer Start time"},
    {99, "Layer Duration"},
    {100, "Send Dmx"},
    {101, "Viewport object general data"},
    {102, "Timeline master fade"},
    {103, "Timeline volume"},
    {104, "Timeline speed multiplier"},
    {105, "Timeline group data"},
};

struct MenuItem
{
    int32_t id;
    int32_t shortcut;
};

constexpr MenuItem kVariableTypes[] = {
    {1, 'f'}, // "Float"
    {2, 'i'}, // "Integer"
    {3, 'b'}, // "Boolean"
    {4, 's'}, // "String"
    {6, 'c'}, // "Color"
    {7, 't'}, // "Texture"
    {8, 0}, // "OpenCV"
    {11, '2'}, // "Vec2"
    {13, '3'}, // "Vec3"
    {12, '4'}, // "Vec2 array"
    {14, '5'}, // "Vec3 array"
    {81, 0}, // "Transform"
    {82, 0}, // "Transform array"
    {21, 'r'}, // "Resolution"
    {10, 0}, // "Timecode"
    {17, '1'}, // "Canvas"
    {89, 'm'}, // "Mapping"
    {16, 'o'}, // "Viewport object"
    {18, 'd'}, // "Device"
    {20, 0}, // "Camera properties"
    {19, 0}, // "Asset"
    {85, 'e'}, // "Event"
};

struct AssetKind
{
    int32_t bit;
    const char* name;
};

// The image kind has no entry.
constexpr AssetKind kAssetKinds[] = {
    {2, "Videos"},
    {4, "3D model"},
    {8, "Audio"},
    {32, "Notch block"},
    {64, "Unreal"},
    {1024, "TouchDesigner component"},
};
} // namespace

void FreePinDataTypeTable()
{
    for (auto& slot : PinDataTypeTable)
        slot.reset();
}

void BuildPinDataTypeTable()
{
    for (auto& slot : PinDataTypeTable)
        slot.reset();
    for (const PinDataTypeName& type : kPinDataTypes)
    {
        auto record = std::make_unique<PinDataTypeInfo>();
        record->name = type.name;
        record->id = type.id;
        // The only type with a description.
        if (type.id == 55)
            record->description = "location";
        PinDataTypeTable[static_cast<std::size_t>(type.id)] = std::move(record);
    }
}

void BuildVariableTypeList()
{
    VariableTypeList.clear();
    for (const MenuItem& item : kVariableTypes)
    {
        const PinDataTypeInfo* type = FindPinDataType(item.id);
        VariableTypeList.push_back(std::make_unique<TypeMenuEntry>(
            TypeMenuEntry{item.id, type ? type->name : std::string(), item.shortcut}));
    }
}

void BuildAssetKindList()
{
    AssetKindList.clear();
    for (const AssetKind& kind : kAssetKinds)
        AssetKindList.push_back(std::make_unique<TypeMenuEntry>(TypeMenuEntry{kind.bit, kind.name, 0}));
}

const TypeMenuEntry* FindVariableType(int32_t id)
{
    for (const auto& entry : VariableTypeList)
        if (entry->id == id)
            return entry.get();
    return nullptr;
}
