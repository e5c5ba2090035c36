// The tables built at start-up: pin data types, variable types, asset kinds, frame rates,
// stage-object types, render modes, lens presets, video standards, engine versions, project
// arguments, actions and tooltips.
#include "core/object/vocabulary/VocabularyTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
class VocabularyBuild : public ::testing::Test
{
protected:
    void SetUp() override { BuildVocabularyTables(); }
};
} // namespace

TEST_F(VocabularyBuild, PinDataTypesHaveOneEmptySlot)
{
    ASSERT_EQ(PinDataTypeTable.size(), 106u);
    int records = 0;
    for (std::size_t id = 0; id < PinDataTypeTable.size(); ++id)
    {
        if (!PinDataTypeTable[id])
            continue;
        ++records;
        EXPECT_EQ(PinDataTypeTable[id]->id, static_cast<int32_t>(id));
        EXPECT_EQ(PinDataTypeTable[id]->description.empty(), id != 55) << id;
    }
    EXPECT_EQ(records, 105);
    EXPECT_EQ(PinDataTypeTable[37], nullptr);
    EXPECT_EQ(FindPinDataType(37), nullptr);
    EXPECT_EQ(FindPinDataType(106), nullptr);
    EXPECT_EQ(FindPinDataType(-1), nullptr);

    struct Sample { int id; const char* name; };
    const Sample samples[] = {
        {0, "Wildcard"}, {1, "Float"}, {8, "OpenCV"}, {17, "Canvas"}, {23, "VX Object"}, {26, "Canvas"},
        {36, "Fixture"}, {38, "Primitive"}, {41, "ZovAdaru system"}, {55, "Viewport object Position"},
        {77, "Marker Action on playhead pass"}, {83, "Blank"}, {96, "TouchDesigner component file"},
        {100, "Send Dmx"}, {102, "Timeline master fade"}, {105, "Timeline group data"}};
    for (const Sample& s : samples)
    {
        ASSERT_NE(FindPinDataType(s.id), nullptr) << s.id;
        EXPECT_EQ(FindPinDataType(s.id)->name, s.name);
    }
    EXPECT_EQ(FindPinDataType(55)->description, "location");
}

TEST_F(VocabularyBuild, VariableTypesCopyTheirPinTypeNames)
{
    ASSERT_EQ(VariableTypeList.size(), 22u);
    for (const auto& entry : VariableTypeList)
    {
        ASSERT_NE(FindPinDataType(entry->id), nullptr);
        EXPECT_EQ(entry->name, FindPinDataType(entry->id)->name);
    }
    struct Sample { std::size_t position; int id; const char* name; int shortcut; };
    const Sample samples[] = {{0, 1, "Float", 'f'}, {6, 8, "OpenCV", 0}, {9, 12, "Vec2 array", '4'},
                              {15, 17, "Canvas", '1'}, {16, 89, "Mapping", 'm'}, {21, 85, "Event", 'e'}};
    for (const Sample& s : samples)
    {
        EXPECT_EQ(VariableTypeList[s.position]->id, s.id);
        EXPECT_EQ(VariableTypeList[s.position]->name, s.name);
        EXPECT_EQ(VariableTypeList[s.position]->shortcut, s.shortcut);
    }
    for (int missing : {5, 9, 15, 22, 23, 83})
        EXPECT_EQ(FindVariableType(missing), nullptr) << missing;
}

TEST_F(VocabularyBuild, AssetKinds)
{
    const std::vector<std::pair<int, std::string>> expected = {
        {2, "Videos"}, {4, "3D model"}, {8, "Audio"}, {32, "Notch block"}, {64, "Unreal"}, {1024, "TouchDesigner component"}};
    ASSERT_EQ(AssetKindList.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(AssetKindList[i]->id, expected[i].first);
        EXPECT_EQ(AssetKindList[i]->name, expected[i].second);
        EXPECT_EQ(AssetKindList[i]->shortcut, 0);
    }
}

TEST_F(VocabularyBuild, FrameRatePresets)
{
    ASSERT_EQ(FrameRateList.size(), 15u);
    struct Sample { std::size_t position; int numerator; int denominator; const char* label; };
    const Sample samples[] = {{0, 12, 1, "12 fps (animation)"}, {3, 25, 1, "25 fps (PAL/25)"},
                              {11, 2997, 125, "23.976 fps (NTSC/24)"}, {12, 2997, 100, "29.97 fps (NTSC/30)"},
                              {13, 2997, 50, "59.94 fps (NTSC/60)"}, {14, 60, 1, "Custom"}};
    for (const Sample& s : samples)
    {
        EXPECT_EQ(FrameRateList[s.position]->numerator, s.numerator);
        EXPECT_EQ(FrameRateList[s.position]->denominator, s.denominator);
        EXPECT_EQ(FrameRateList[s.position]->label, s.label);
    }
    EXPECT_EQ(FrameRateList.back()->label, FrameRateCustomLabel);
}

TEST_F(VocabularyBuild, StageObjectTypesAndRenderModes)
{
    ASSERT_EQ(StageObjectTypeList.size(), 20u);
    for (std::size_t i = 0; i < StageObjectTypeList.size(); ++i)
        EXPECT_EQ(StageObjectTypeList[i]->type, static_cast<int32_t>(i));
    EXPECT_EQ(StageObjectTypeList[0]->name, "Canvas");
    EXPECT_EQ(StageObjectTypeList[0]->icon, 24);
    EXPECT_EQ(StageObjectTypeList[9]->name, "Null object");
    EXPECT_EQ(StageObjectTypeList[16]->icon, 101);
    EXPECT_EQ(StageObjectTypeList[19]->name, "Okul system");
    EXPECT_EQ(StageObjectTypeList[19]->icon, 75);

    ASSERT_EQ(ObjectRenderModeList.size(), 3u);
    EXPECT_EQ(ObjectRenderModeList[0]->label, "Shaded");
    EXPECT_EQ(ObjectRenderModeList[2]->label, "Wireframe");
    EXPECT_EQ(ObjectRenderModeList[2]->value, ObjectRenderMode_Wireframe);
}

TEST_F(VocabularyBuild, OrderedMapsIterateInKeyOrder)
{
    ASSERT_EQ(OkulLensPresets.size(), 12u);
    EXPECT_STREQ(OkulLensPresets.begin()->second, "None");
    EXPECT_STREQ(OkulLensPresets.at(6), "Primex 13 5.5mm");
    EXPECT_STREQ(OkulLensPresets.rbegin()->second, "Slimx 120 18mm");

    ASSERT_EQ(DeltacastVideoStandardNames.size(), 55u);
    EXPECT_STREQ(DeltacastVideoStandardNames.begin()->second, "VHD_VIDEOSTD_S274M_1080p_25Hz");
    auto it = DeltacastVideoStandardNames.find(36);
    ASSERT_NE(it, DeltacastVideoStandardNames.end());
    EXPECT_STREQ(it->second, "VHD_VIDEOSTD_4096x2160p_60Hz");
    ++it;
    EXPECT_STREQ(it->second, "VHD_VIDEOSTD_S259M_NTSC_480");
    EXPECT_EQ(DeltacastVideoStandardNames.rbegin()->first, 54);
    EXPECT_STREQ(DeltacastVideoStandardNames.rbegin()->second, "VHD_VIDEOSTD_8192x4320p_60Hz");
}

TEST_F(VocabularyBuild, ProjectFlagsMatchWordsExactly)
{
    ASSERT_EQ(ProjectArgumentMap.size(), 4u);
    EXPECT_EQ(ProjectArgumentMap.at("-zelk"), 0);
    EXPECT_EQ(ProjectArgumentMap.at("-tavrin"), 1);
    EXPECT_EQ(ProjectArgumentMap.at("-kelvo"), 2);
    EXPECT_EQ(ProjectArgumentMap.at("-osmer"), 3);

    struct Case { const char* text; std::vector<int32_t> values; };
    const Case cases[] = {
        {"-tavrin -zelk", {1, 0}}, {"-tavrin", {1}}, {"-Zelk", {}}, {"zelk", {}}, {"", {}},
        {"-zelk  -osmer", {0, 3}}, {"-zelk -zelk", {0, 0}}, {"-kelvo -unknown -osmer", {2, 3}}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseProjectFlags(c.text), c.values) << '"' << c.text << '"';
}

TEST_F(VocabularyBuild, ActionTooltipsByIconId)
{
    ASSERT_EQ(ActionTable.size(), 9u);
    EXPECT_EQ(ActionTable.front()->id, 15);
    EXPECT_EQ(ActionTable.back()->name, "Enable");
    ASSERT_NE(FindActionInfo(25), nullptr);
    EXPECT_EQ(FindActionInfo(25)->name, "Add canvas");
    EXPECT_EQ(FindActionInfo(25)->description, "Creates a new canvas object");
    EXPECT_EQ(FindActionInfo(85)->description, "Restore to default");
    EXPECT_EQ(FindActionInfo(15)->name, "Delete");
    EXPECT_TRUE(FindActionInfo(15)->description.empty());
    EXPECT_EQ(FindActionInfo(4), nullptr);
}

TEST_F(VocabularyBuild, TooltipTexts)
{
    ASSERT_EQ(TooltipTexts.size(), 57u);
    EXPECT_STREQ(TooltipText(0), "Click or drag.");
    EXPECT_STREQ(TooltipText(7), "Delete variable");
    EXPECT_STREQ(TooltipText(28),
                 "If checked, Vorexa will perform AutoBlend calculation on project open.\n\nUseful for fixed installs.");
    EXPECT_STREQ(TooltipText(41),
                 "ULink file is used to sync  meshes of projection objects.\nIf you are not using Projector2UnrealCam "
                 "workflow, you can probably leave this disabled.\n\nFor more information about the difference between "
                 "Projector2UCam and Thrower2UCam workflows, see our User Docs.");
    EXPECT_STREQ(TooltipText(45), "TODO: Write what this actually does.");
    EXPECT_STREQ(TooltipText(54), "UE4Editor.exe (UnrealEditor.exe for UE5) is usually found in C:\\Program FilesEpic "
                                  "Games\\<<UEVersion>>\\Engine\\Binaries\\Win64.");
    EXPECT_STREQ(TooltipText(56), "Automatically detect RunOn machine.");
    EXPECT_EQ(TooltipText(57), nullptr);
    for (const char* text : TooltipTexts)
        ASSERT_NE(text, nullptr);
}

TEST_F(VocabularyBuild, UnrealEngineVersionsAndEditorPaths)
{
    ASSERT_EQ(UnrealEngineVersionList.size(), 6u);
    EXPECT_EQ(UnrealEngineVersionList[0]->name, "Unreal Engine 4.27");
    EXPECT_EQ(UnrealEngineVersionList[5]->name, "Unreal Engine 5.5");
    UnrealEngineVersion& version = *UnrealEngineVersionList[3];
    EXPECT_EQ(version.version, 3);
    EXPECT_EQ(version.PreferenceName(), "Unreal Engine 5.3_path");
    for (char c : version.editorPath)
        ASSERT_EQ(c, '\0');

    std::vector<std::pair<std::string, std::string>> written;
    SetUnrealEditorPathPreferenceWriter(
        [&](const std::string& name, const std::string& value) { written.emplace_back(name, value); });

    version.OnPathChosen({});
    EXPECT_TRUE(written.empty());

    version.OnPathChosen({"/opt/UE_5.3/UnrealEditor.exe", "/ignored"});
    EXPECT_STREQ(version.editorPath.data(), "/opt/UE_5.3/UnrealEditor.exe");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, "Unreal Engine 5.3_path");
    EXPECT_EQ(written[0].second, "/opt/UE_5.3/UnrealEditor.exe");

    // 519 bytes fit with the terminator; 520 do not and leave the old path and preference alone.
    const std::string longest(519, 'a');
    EXPECT_TRUE(version.SetEditorPath(longest));
    EXPECT_EQ(std::string(version.editorPath.data()), longest);
    version.OnPathChosen({std::filesystem::path("/" + std::string(519, 'b'))});
    EXPECT_EQ(std::string(version.editorPath.data()), longest);
    EXPECT_EQ(written.size(), 1u);

    // A shorter path clears the rest of the buffer.
    EXPECT_TRUE(version.SetEditorPath("/short"));
    EXPECT_EQ(version.editorPath[6], '\0');
    EXPECT_EQ(version.editorPath[518], '\0');
    SetUnrealEditorPathPreferenceWriter({});
}

TEST_F(VocabularyBuild, RebuildingDoesNotDuplicateRecords)
{
    BuildVocabularyTables();
    EXPECT_EQ(VariableTypeList.size(), 22u);
    EXPECT_EQ(FrameRateList.size(), 15u);
    EXPECT_EQ(StageObjectTypeList.size(), 20u);
    EXPECT_EQ(ObjectRenderModeList.size(), 3u);
    EXPECT_EQ(UnrealEngineVersionList.size(), 6u);
    EXPECT_EQ(ActionTable.size(), 9u);

    FreeVocabularyTables();
    EXPECT_TRUE(VariableTypeList.empty());
    EXPECT_EQ(FindPinDataType(1), nullptr);
    EXPECT_TRUE(OkulLensPresets.empty());
    EXPECT_EQ(ProjectArgumentMap.size(), 4u); // lives until the process ends
}
