// Drag speed, word matching, tolerance, the editor file-name check and the Unreal timecode lag.
#include "core/util/SmallDataHelpers.h"
#include "core/util/Timecode.h"
#include "core/object/VXObject.h"

#include <gtest/gtest.h>

TEST(SmallDataHelpers, DragSpeed)
{
    struct Case { float minimum; float maximum; int position; bool automatic; float expected; };
    const Case cases[] = {
        {0, 1, 3, true, 1.0f},           {0, 5000, 3, true, 1.0f},    {0, 1, 7, false, 1.0f},
        {0, 1, 0, true, 1000.0f},        {0, 1, 6, false, 0.001f},    {0, 1, 7, true, 0.001f},
        {0, 100, 7, true, 0.1f},         {0, 5000, 7, true, 10.0f},   {100, 0, 7, true, 0.1f},
        {0, 2000000, 7, true, 1000.0f},  {0, 0, 7, true, 0.001f},     {0, 1, 8, true, 1.0f},
        {0, 1, -1, true, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GetDragSpeed(c.minimum, c.maximum, c.position, c.automatic), c.expected)
            << c.minimum << ".." << c.maximum << " position " << c.position;
}

TEST(SmallDataHelpers, CountMatchingWords)
{
    EXPECT_EQ(CountMatchingWords({"cam", "front"}, "front camera left"), 2u);
    EXPECT_EQ(CountMatchingWords({"cam", "cam"}, "front camera left"), 2u);
    EXPECT_EQ(CountMatchingWords({"Cam"}, "front camera left"), 0u);
    EXPECT_EQ(CountMatchingWords({""}, ""), 1u);
    EXPECT_EQ(CountMatchingWords({"a"}, "aaaa"), 1u);
    EXPECT_EQ(CountMatchingWords({}, "anything"), 0u);
}

TEST(SmallDataHelpers, ToleranceIsStrict)
{
    EXPECT_TRUE(IsWithinTolerance(1.0f, 1.05f, 0.1f));
    EXPECT_FALSE(IsWithinTolerance(1.0f, 2.0f, 1.0f));
    EXPECT_FALSE(IsWithinTolerance(0.0f, 0.0f, 0.0f));
}

TEST(SmallDataHelpers, UnrealEditorExecutable)
{
    struct Case { const char* path; bool expected; };
    const Case cases[] = {
        {"/opt/UE/Engine/Binaries/Win64/UnrealEditor.exe", true},
        {"UE4Editor.exe", true},
        {"C:\\Program Files\\Epic Games\\UE_5.3\\Engine\\Binaries\\Win64\\UnrealEditor.exe", true},
        {"/opt/UE/unrealeditor.exe", false},
        {"/opt/UE/UnrealEditor-Cmd.exe", false},
        {"/opt/UE/UnrealEditor.exe/", false},
        {"/opt/UE_5.3/Engine/Binaries/Linux/UnrealEditor", true},
        {"/opt/UE4/Engine/Binaries/Linux/UE4Editor", true},
        {"/opt/UE/UnrealEditor.sh", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUnrealEditorExecutable(c.path), c.expected) << c.path;
}

TEST(SmallDataHelpers, UniqueNDisplayNamesDrawEightCapitalLetters)
{
    const std::vector<std::string> used = {"VXProj_1", "VXProj_1_AAAAAAAA"};
    EXPECT_EQ(MakeUniqueNDisplayName("Free", used, [] { return std::string("AAAAAAAA"); }), "Free");
    // The first draw clashes, the second is free; each is formed from the given name.
    int draws = 0;
    auto letters = [&] { return std::string(draws++ == 0 ? "AAAAAAAA" : "BCDEFGHI"); };
    EXPECT_EQ(MakeUniqueNDisplayName("VXProj_1", used, letters), "VXProj_1_BCDEFGHI");
    EXPECT_EQ(draws, 2);
    // The program's own letters: 8 capitals after the name.
    const std::string drawn = MakeUniqueNDisplayName("VXProj_1", used);
    ASSERT_EQ(drawn.size(), std::string("VXProj_1_").size() + 8);
    EXPECT_EQ(drawn.rfind("VXProj_1_", 0), 0u);
    for (char c : drawn.substr(9)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << drawn;
}

TEST(SmallDataHelpers, NDisplayNameFree)
{
    const std::vector<std::string> names = {"Proj_A", "Thrower_B"};
    EXPECT_FALSE(IsNDisplayNameFree("Thrower_B", names));
    EXPECT_TRUE(IsNDisplayNameFree("proj_a", names));
    EXPECT_TRUE(IsNDisplayNameFree("Proj_A", {}));
}

TEST(SmallDataHelpers, FramesBehindUnrealTimecode)
{
    timecodeHMSF current;
    current.hours = 1;
    current.minutes = 10;
    current.seconds = 5;
    current.frames = 3;
    int32_t frames = -1;

    const uint8_t minutesFirst[4] = {1, 10, 4, 20};
    ASSERT_TRUE(FramesBehindUnrealTimecode(std::span<const uint8_t, 4>(minutesFirst), &current, 25, 1, 1, frames));
    EXPECT_EQ(frames, 8);
    ASSERT_TRUE(FramesBehindUnrealTimecode(std::span<const uint8_t, 4>(minutesFirst), &current, 25, 1, 4, frames));
    EXPECT_EQ(frames, 8);

    // "Vorexa to Notch" sends the fields the other way round.
    const uint8_t framesFirst[4] = {1, 20, 4, 10};
    ASSERT_TRUE(FramesBehindUnrealTimecode(std::span<const uint8_t, 4>(framesFirst), &current, 25, 1, 0, frames));
    EXPECT_EQ(frames, 8);

    // 29.97 counts 30 frames per second, as its timecode does.
    const uint8_t oneSecond[4] = {1, 10, 4, 3};
    ASSERT_TRUE(FramesBehindUnrealTimecode(std::span<const uint8_t, 4>(oneSecond), &current, 2997, 100, 1, frames));
    EXPECT_EQ(frames, 30);

    // Across the top of an hour the distance stays one frame.
    timecodeHMSF onTheHour;
    onTheHour.hours = 2;
    const uint8_t lastFrame[4] = {1, 59, 59, 24};
    ASSERT_TRUE(FramesBehindUnrealTimecode(std::span<const uint8_t, 4>(lastFrame), &onTheHour, 25, 1, 1, frames));
    EXPECT_EQ(frames, 1);

    frames = 5;
    EXPECT_FALSE(FramesBehindUnrealTimecode(std::span<const uint8_t, 4>(oneSecond), nullptr, 25, 1, 1, frames));
    EXPECT_FALSE(FramesBehindUnrealTimecode(std::span<const uint8_t, 4>(oneSecond), &current, 25, 0, 1, frames));
    EXPECT_EQ(frames, 5);
}

TEST(VariableReferences, CleanersRunInTheirFixedOrder)
{
    class Plain : public VXObject
    {
    public:
        Plain() : VXObject(1, VXType_LayerVariable) {}
        void WriteJson(JsonWriter&) override {}
    } variable, group;
    std::vector<int> order;
    SetVariableReferenceCleaner(VariableCleaner_VideoOutputs, [&](VXObject&, VXObject&) { order.push_back(2); });
    SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, [&](VXObject& v, VXObject& g) {
        EXPECT_EQ(&v, &variable);
        EXPECT_EQ(&g, &group);
        order.push_back(0);
    });
    EXPECT_TRUE(ClearVariableReferencesOutside(variable, group));
    EXPECT_EQ(order, (std::vector<int>{0, 2}));
    SetVariableReferenceCleaner(VariableCleaner_VideoOutputs, {});
    SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, {});
    EXPECT_TRUE(ClearVariableReferencesOutside(variable, group));
}
