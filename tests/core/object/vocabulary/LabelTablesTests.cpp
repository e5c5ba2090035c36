// Samples of every label table against the texts they must hold: both ends, the length and
// the rows where values and positions part ways.
#include "core/object/vocabulary/VocabularyTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Row
{
    int position;
    int32_t value;
    const char* label;
};

struct TableCase
{
    const char* name;
    std::span<const VLabel> table;
    std::size_t size;
    std::vector<Row> rows;
};

std::vector<TableCase> LabelTableCases()
{
    return {
        {"BitDepthLabels", BitDepthLabels, 4, {{0, 0, "8 bit"}, {1, 1, "16 bit"}, {3, 3, "32 bit"}}},
        {"PlayheadModeStateLabels", PlayheadModeStateLabels, 7,
         {{0, 0, "Stop"}, {3, 3, "Play section then pause"}, {5, 5, "No change"}, {6, 6, "Loop"}}},
        {"MarkerModeLabels", MarkerModeLabels, 5, {{0, 0, "GoTo next marker"}, {3, 3, "GoTo selected section"}, {4, 4, "No change"}}},
        {"SectionCrossfadeModeLabels", SectionCrossfadeModeLabels, 3, {{0, 0, "None"}, {2, 2, "FadeHold"}}},
        {"LayerCrossfadeModeLabels", LayerCrossfadeModeLabels, 4, {{0, 0, "Inherit"}, {1, 1, "None"}, {3, 3, "FadeHold"}}},
        {"DynamicTimecodeOffsetModeLabels", DynamicTimecodeOffsetModeLabels, 2, {{0, 0, "Automatic"}, {1, 1, "Custom"}}},
        {"TimelineTimecodeStateLabels", TimelineTimecodeStateLabels, 11,
         {{0, 0, "Engaged"}, {6, 6, "Chasing timecode"}, {9, 9, "Group not chasing timecode"}, {10, 10, "Valid timecode input"}}},
        {"PlayModeLabels", PlayModeLabels, 4, {{0, 0, "Normal"}, {2, 2, "Free run & restart"}, {3, 3, "Timecode"}}},
        {"VideoPlaybackStatusLabels", VideoPlaybackStatusLabels, 9, {{0, 0, "Not found"}, {6, 6, "Scrolling"}, {8, 8, "No frames"}}},
        {"LandmarkModeLabels", LandmarkModeLabels, 4, {{0, 0, "Section"}, {3, 3, "All"}}},
        {"CurveInterpolationLabels", CurveInterpolationLabels, 3, {{0, 0, "Catmul-Rom"}, {2, 2, "Stepped"}}},
        {"ProfilerPhaseLabels", ProfilerPhaseLabels, 13, {{0, 0, "Update"}, {4, 4, "Output maps"}, {10, 10, "Key input"}, {12, 12, "Draw windows"}}},
        {"IndexableObjectTypeLabels", IndexableObjectTypeLabels, 15,
         {{0, 1, "Video screen"}, {5, 9, "NullObject"}, {9, 14, "Okul camera"}, {12, 17, "3D Sensor"}, {14, 19, "Okul system"}}},
        {"PrimitiveShapeLabels", PrimitiveShapeLabels, 4, {{0, 0, "Plane"}, {3, 3, "Cone"}}},
        {"ContentOverrideLabels", ContentOverrideLabels, 13,
         {{0, 0, "None"}, {5, 5, "Circles and lines"}, {6, 7, "Pixel chessboard"}, {9, 10, "Machine edit color"}, {12, 6, "Edit color"}}},
        {"ContentSourceLabels", ContentSourceLabels, 7, {{0, 0, "Canvas"}, {4, 4, "TextureShare"}, {6, 6, "Calibration points"}}},
        {"ShadowFilterLabels", ShadowFilterLabels, 4, {{0, 0, "Basic"}, {1, 1, "PCF3x3"}, {3, 3, "Random"}}},
        {"ResolutionPresetLabels", ResolutionPresetLabels, 4, {{0, 0, "UHD 4K"}, {3, 3, "HD"}}},
        {"RGBAChannelLabels", RGBAChannelLabels, 4, {{0, 0, "Alpha"}, {3, 3, "Blue"}}},
        {"NodeBlendingModeLabels", NodeBlendingModeLabels, 21,
         {{0, 0, "Normal"}, {8, 8, "ColorBurn"}, {18, 18, "PremultipliedAlpha"}, {19, 19, "HSV Hue"}, {20, 20, "HSV Saturation"}}},
        {"AlphaBlendModeLabels", AlphaBlendModeLabels, 4, {{0, 0, "BlendAlpha"}, {3, 3, "Default"}}},
        {"FitModeLabels", FitModeLabels, 4, {{0, 0, "Pixel perfect"}, {3, 3, "Stretch"}}},
        {"GradientTypeLabels", GradientTypeLabels, 3, {{0, 0, "Linear"}, {2, 2, "Uniform"}}},
        {"CsvSeparatorLabels", CsvSeparatorLabels, 3, {{0, 0, "Comma"}, {2, 2, "Tab"}}},
        {"MessageLevelLabels", MessageLevelLabels, 4, {{0, 0, "Normal"}, {3, 3, "Success"}}},
        {"NodeRoleLabels", NodeRoleLabels, 4, {{0, 0, "Primary"}, {1, 1, "Secondary"}, {2, 2, "Backup"}, {3, 3, "Editor"}}},
        {"AutoWorkModeLabels", AutoWorkModeLabels, 2, {{0, 0, "Automatic"}, {1, 1, "Manual"}}},
        {"PJLinkCommandLabels", PJLinkCommandLabels, 34,
         {{0, 0, "PowerOn"}, {13, 13, "FreezeOff"}, {14, 14, "GetPowerStatus"}, {29, 29, "GetLampReplacementModelNumber"}, {33, 33, "GetInputList"}}},
        {"DeviceTypeName", DeviceTypeName, 40,
         {{0, 10000, "NDIReceiver"}, {15, 10015, "RTTrPReceiver/BlackTrax"}, {21, 10021, "VorexaDevice"}, {38, 10038, "SickVisionaryCameraReceiver"}, {39, 10039, "DirectShowCaptureReceiver"}}},
        {"UERenderSyncPolicyLabels", UERenderSyncPolicyLabels, 3, {{0, 0, "Ethernet"}, {1, 1, "NVIDIA"}, {2, 2, "None"}}},
        {"ULinkEngineLabels", ULinkEngineLabels, 5, {{0, 0, "Vorexa to Notch"}, {2, 2, "Vorexa to UE LiveLink"}, {4, 4, "Vorexa to UE V2"}}},
        {"NoteNameLabels", NoteNameLabels, 12, {{0, 0, "C"}, {1, 1, "C#"}, {10, 10, "A#"}, {11, 11, "B"}}},
        {"ThreeDCalAlgorithmLabels", ThreeDCalAlgorithmLabels, 3,
         {{0, 0, "Linear Projection"}, {1, 1, "Zhang Radial & Tangential"}, {2, 2, "Iterative LM (+RANSAC)"}}},
        {"PoseEstimationProjectedModeLabels", PoseEstimationProjectedModeLabels, 2, {{0, 0, "Manual"}, {1, 1, "Optitrack"}}},
        {"OkulImageSourceLabels", OkulImageSourceLabels, 3, {{0, 0, "Live feed"}, {2, 2, "Saved images"}}},
        {"CalibrationPointModeLabels", CalibrationPointModeLabels, 2, {{0, 0, "Auto-generated"}, {1, 1, "Manual"}}},
        {"OkulOverallProgressLabels", OkulOverallProgressLabels, 7, {{0, 0, "Idle"}, {3, 3, "Preparing export folders ..."}, {6, 6, "Cleanup ..."}}},
        {"OkulProjectorProgressLabels", OkulProjectorProgressLabels, 9, {{0, 0, "Idle"}, {1, 1, "Warmed up ..."}, {8, 8, "Computing frustum ..."}}},
        {"OkulCameraProgressLabels", OkulCameraProgressLabels, 12, {{0, 0, "Idle"}, {3, 3, "Done ..."}, {11, 11, "Exporting decoded points ..."}}},
        {"OptiTrackVideoModeLabels", OptiTrackVideoModeLabels, 10,
         {{0, 0, "SegmentMode"}, {6, 6, "MJPEGMode"}, {7, 9, "VideoMode"}, {8, 10, "SoftwareObjectMode"}, {9, 99, "SynchronizationTelemetry"}}},
        {"PrimeVideoGainTypeLabels", PrimeVideoGainTypeLabels, 8, {{0, 0, "1:Low"}, {1, 1, "2"}, {3, 3, "4:Medium"}, {7, 7, "8:High"}}},
    };
}
} // namespace

TEST(LabelTables, SamplesMatchTheirTexts)
{
    for (const TableCase& c : LabelTableCases())
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.table.size(), c.size);
        for (const VLabel& entry : c.table)
            ASSERT_NE(entry.label, nullptr);
        for (const Row& row : c.rows)
        {
            EXPECT_EQ(c.table[static_cast<std::size_t>(row.position)].value, row.value) << "position " << row.position;
            EXPECT_STREQ(c.table[static_cast<std::size_t>(row.position)].label, row.label);
        }
    }
}

TEST(LabelTables, ValuesEqualPositionsExceptInTheTablesThatSaySo)
{
    const std::vector<std::string> offset = {"IndexableObjectTypeLabels", "ContentOverrideLabels", "DeviceTypeName",
                                             "OptiTrackVideoModeLabels"};
    for (const TableCase& c : LabelTableCases())
    {
        if (std::find(offset.begin(), offset.end(), c.name) != offset.end())
            continue;
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.table.size(); ++i)
            EXPECT_EQ(c.table[i].value, static_cast<int32_t>(i));
    }
}

TEST(LabelTables, DropdownTextsAreTheTablesOwnInOrder)
{
    // The dropdowns list a table through its texts: the same pointers, position for position.
    const auto check = [](const char* name, const auto& table) {
        SCOPED_TRACE(name);
        const auto texts = LabelTexts(table);
        ASSERT_EQ(texts.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(texts[i], table[i].label);
    };
    check("PoseEstimationProjectedModeLabels", PoseEstimationProjectedModeLabels);
    check("ThreeDCalAlgorithmLabels", ThreeDCalAlgorithmLabels);
    check("CalibrationPointModeLabels", CalibrationPointModeLabels);
    check("OkulImageSourceLabels", OkulImageSourceLabels);
    check("ShadowFilterLabels", ShadowFilterLabels);
    // Offset values do not move the texts: position 5 of the indexable types is "NullObject".
    EXPECT_STREQ(LabelTexts(IndexableObjectTypeLabels)[5], "NullObject");
}

TEST(LabelTables, LookupByValueIsNotLookupByPosition)
{
    EXPECT_STREQ(LabelAt(ContentOverrideLabels, 6), "Pixel chessboard");
    EXPECT_STREQ(LabelOfValue(ContentOverrideLabels, 6), "Edit color");
    EXPECT_EQ(PositionOfValue(ContentOverrideLabels, 6), 12);
    EXPECT_EQ(PositionOfValue(ThrowerTypeLabels, 3), -1);
    EXPECT_EQ(LabelAt(NodeRoleLabels, 4), nullptr);
    EXPECT_EQ(LabelAt(NodeRoleLabels, -1), nullptr);
    // A mode setting of 7 is a position: it shows "VideoMode", whose SDK value is 9.
    EXPECT_STREQ(LabelAt(OptiTrackVideoModeLabels, 7), "VideoMode");
}

TEST(LabelTables, RoleInitialsAndDeviceNames)
{
    std::string initials;
    for (const VLabel& role : NodeRoleLabels)
        initials += role.label[0];
    EXPECT_EQ(initials, "PSBE");
    EXPECT_STREQ(DeviceTypeNameOf(10011), "OSCSender");
    EXPECT_EQ(DeviceTypeNameOf(9999), nullptr);
    EXPECT_EQ(DeviceTypeNameOf(10040), nullptr);
}

TEST(LabelTables, DragRatesAreTellApartByPosition)
{
    ASSERT_EQ(DragRateLabels.size(), 8u);
    EXPECT_FLOAT_EQ(DragRateLabels[0].value, 1000.0f);
    EXPECT_STREQ(DragRateLabels[0].label, "1000x");
    EXPECT_FLOAT_EQ(DragRateLabels[6].value, 0.001f);
    EXPECT_STREQ(DragRateLabels[6].label, "0.001x");
    EXPECT_EQ(DragRateLabels[3].value, DragRateLabels[7].value);
    EXPECT_STREQ(DragRateLabels[3].label, "1x");
    EXPECT_STREQ(DragRateLabels[DragRatePosition_Automatic].label, "Automatic");
}

TEST(LabelTables, DmxPixelCalcMethods)
{
    ASSERT_EQ(DMXPixelCalcMethodTable.size(), 4u);
    EXPECT_STREQ(DMXPixelCalcMethodTable[0].name, "Luminance");
    EXPECT_STREQ(DMXPixelCalcMethodTable[0].description,
                 "Calculate the luminance or perceived brightness of the RGB channels");
    EXPECT_STREQ(DMXPixelCalcMethodTable[3].name, "Minimum");
    EXPECT_STREQ(DMXPixelCalcMethodTable[3].description,
                 "Take the minimum value among the red (R), green (G), and blue (B) channels");
    for (std::size_t i = 0; i < DMXPixelCalcMethodTable.size(); ++i)
        EXPECT_EQ(DMXPixelCalcMethodTable[i].value, static_cast<int32_t>(i));
}

TEST(LabelTables, ChosenScreenOrThrowerTypeBecomesTheToolbarDefault)
{
    ResetStageTypeMenuOrder();
    ChooseVideoScreenType(2); // "Dome"
    const std::vector<std::string> expected = {"Dome", "Curved video screen", "Video screen", "Cylindrical video screen"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(VideoScreenTypeLabels[i].label, expected[i]);
    EXPECT_EQ(VideoScreenTypeIcon(VideoScreenTypeLabels[0].value), 48);

    // The thrower with value 4 sits at position 3; choosing it swaps it with position 0.
    EXPECT_EQ(ThrowerTypeIcon(ThrowerTypeLabels[0].value), 33);
    ChooseThrowerType(4);
    EXPECT_STREQ(ThrowerTypeLabels[0].label, "Ortho thrower");
    EXPECT_STREQ(ThrowerTypeLabels[3].label, "Perspective thrower");
    EXPECT_EQ(ThrowerTypeIcon(ThrowerTypeLabels[0].value), 81);
    ChooseThrowerType(4); // already first: nothing moves
    EXPECT_STREQ(ThrowerTypeLabels[0].label, "Ortho thrower");

    ResetStageTypeMenuOrder();
    EXPECT_STREQ(VideoScreenTypeLabels[0].label, "Video screen");
    EXPECT_STREQ(ThrowerTypeLabels[0].label, "Perspective thrower");
}

TEST(LabelTables, IntegerPinDropdownKinds)
{
    struct Kind { int kind; std::size_t tableSize; int offered; const char* widgetId; bool outputShowsLabel; const char* last; };
    const Kind kinds[] = {
        {1, 4, 4, "##value", true, "Default"},
        {2, 7, 6, "##value", true, "No change"},
        {3, 4, 4, "##value", true, "Success"},
        {4, 12, 12, "##value", true, "B"},
        {5, 4, 4, "##value", true, "Stretch"},
        {6, 21, 21, "##value", true, "HSV Saturation"},
        {7, 3, 3, "##value", false, "Tab"},
        {8, 10, 10, "##value", false, "SynchronizationTelemetry"},
        {9, 8, 8, "##value", false, "8:High"},
        {10, 5, 3, "##value", false, "GoTo selected marker"},
        {11, 34, 14, "##value", false, "FreezeOff"},
        {12, 3, 3, "##gradient", true, "Uniform"},
        {13, 4, 4, "##playmode", true, "Timecode"},
        {14, 9, 9, "##playmode", true, "No frames"},
        {15, 4, 4, "##landmarkmode", true, "All"},
    };
    for (const Kind& k : kinds)
    {
        SCOPED_TRACE(k.kind);
        const IntegerPinDropdown dropdown = GetIntegerPinDropdown(k.kind);
        EXPECT_EQ(dropdown.labels.size(), k.tableSize);
        EXPECT_EQ(dropdown.offered, k.offered);
        EXPECT_STREQ(dropdown.widgetId, k.widgetId);
        EXPECT_EQ(dropdown.outputShowsLabel, k.outputShowsLabel);
        EXPECT_STREQ(LabelAt(dropdown.labels, dropdown.offered - 1), k.last);
    }
    EXPECT_TRUE(GetIntegerPinDropdown(0).labels.empty());
    EXPECT_TRUE(GetIntegerPinDropdown(16).labels.empty());
}
