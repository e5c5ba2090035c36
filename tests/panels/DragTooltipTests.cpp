// The drag tooltip in real frames: the text of its lines for several dragged items, a timeline
// group, a toolbar kind, a DMX channel and an index slot; and the icon of each item kind.
#include "ui/UiTestKit.h"
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "assets/library/AssetLibraryTestKit.h"
#include "core/util/DragDropState.h"
#include "stage/ViewportActor.h"
#include "panels/DragTooltip.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
// An item of any drag kind with a fixed label.
class Item : public VDragDropItem
{
public:
    Item(int32_t kind, std::string label) : VDragDropItem(kind), label_(std::move(label)) {}
    std::string GetDragLabel() override { return label_; }

private:
    std::string label_;
};

class DragTooltipTest : public UiFrameTest
{
protected:
    void TearDown() override
    {
        ClearDragPayload();
        UiFrameTest::TearDown();
    }
    // The tooltip's lines joined by new lines; the tooltip window itself must be showing.
    std::string TooltipText()
    {
        RawFrame([] { DrawDragTooltip(); });
        RawFrame([] { DrawDragTooltip(); });
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        const bool shown = tooltip && tooltip->WasActive;
        std::string text;
        for (const DragTooltipLine& line : DragTooltipLines()) text += line.label + "\n";
        EXPECT_EQ(shown, !text.empty()) << text;
        return text;
    }
};
}  // namespace

TEST_F(DragTooltipTest, NothingDraggedShowsNothing) { EXPECT_EQ(TooltipText(), ""); }

TEST_F(DragTooltipTest, SeveralItemsGetOneLineEachExceptKindsWithoutOne)
{
    Item a(3, "Projector 1"), b(3, "Screen 2"), c(2, "Canvas 1"), d(1, "clip.mp4"), none(99, "nothing");
    SetDragPayload(new VDragDropItemCollection({&a, &b, &none, &c, &d}));
    const std::string text = TooltipText();
    EXPECT_NE(text.find("Projector 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Screen 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Canvas 1"), std::string::npos) << text;
    EXPECT_NE(text.find("clip.mp4"), std::string::npos) << text;
    EXPECT_EQ(text, "Projector 1\nScreen 2\nCanvas 1\nclip.mp4\n");
    // Each with its own kind's icon (the test's stage-object items have no type: 11).
    std::vector<int> icons;
    for (const DragTooltipLine& line : DragTooltipLines()) icons.push_back(line.icon);
    EXPECT_EQ(icons, (std::vector<int>{11, 11, 24, 4}));
}

TEST_F(DragTooltipTest, LinesWithoutAPayloadAndTheTimelineGroup)
{
    struct Case
    {
        const char* what;
        std::function<void()> set;
        const char* expected;
    };
    Item group(14, "Show");
    const Case cases[] = {
        {"timeline group", [&] { SetDragPayload(&group); }, "Show (timeline group)\n"},
        {"toolbar kind", [] { DragDropState().newObjectType = 4; }, "Projector\n"},
        {"DMX channel", [] {
             DragDropState().dmxUniverse = 0;
             DragDropState().dmxChannel = 12;
         }, "DMX [u=0, c=12]"},
        {"index slot", [] { DragDropState().targets[2] = 3; }, "Index [i=3]"},
    };
    for (const Case& c : cases)
    {
        ClearDragPayload();
        c.set();
        const std::string text = TooltipText();
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
    }
}

TEST_F(DragTooltipTest, ATimelineGroupLineIsCutWithoutSplittingACharacter)
{
    // 95 bytes then a two-byte character: the line may hold 96 bytes, so the character goes.
    Item group(14, std::string(95, 'g') + "\xC3\xA9");
    SetDragPayload(&group);
    const std::string text = TooltipText();
    EXPECT_NE(text.find(std::string(95, 'g')), std::string::npos);
    EXPECT_EQ(text.find("\xC3"), std::string::npos);
    // The dragged item lives in this body: the payload goes before it does.
    ClearDragPayload();
}

TEST_F(DragTooltipTest, IconOfEachItemKind)
{
    const std::pair<int32_t, int> table[] = {{2, 24}, {4, 46}, {6, 12}, {7, 12}, {8, 58}, {9, 73}, {10, 43},
                                             {11, 18}, {12, 16}, {13, 20}, {14, 73}, {15, 16}};
    for (const auto& [kind, icon] : table)
    {
        Item item(kind, "x");
        int got = -1;
        std::string label;
        EXPECT_TRUE(GetDragItemIcon(&item, got, label)) << kind;
        EXPECT_EQ(got, icon) << kind;
        EXPECT_EQ(label, "x");
    }
    // An item of kind 1 that is no asset counts as "other": icon 4; unknown kinds have no line.
    Item asset(1, "a");
    int icon = -1;
    std::string label;
    EXPECT_TRUE(GetDragItemIcon(&asset, icon, label));
    EXPECT_EQ(icon, 4);
    Item unknown(42, "u");
    EXPECT_FALSE(GetDragItemIcon(&unknown, icon, label));
    // Stage-object kinds from the type table: projector 17, thrower 33, null object 35, a canvas
    // (a kind the toolbar drags) 24, a type outside the table 11.
    EXPECT_EQ(ViewportActorTypeIcon(4), 17);
    EXPECT_EQ(ViewportActorTypeIcon(3), 33);
    EXPECT_EQ(ViewportActorTypeIcon(9), 35);
    EXPECT_EQ(ViewportActorTypeIcon(0), 24);
    EXPECT_EQ(ViewportActorTypeIcon(20), 11);
}

namespace
{
// Real assets of every kind, in a fresh object model.
class DragTooltipAssetTest : public AssetLibraryTest
{
};
}  // namespace

// A dragged asset shows its kind's icon; a picture that is a single image shows the image icon,
// not the video one, though both are pictures of the same kind.
TEST_F(DragTooltipAssetTest, ADraggedAssetShowsItsKindsIcon)
{
    struct Case
    {
        AssetKind kind;
        const char* file;
        int icon;
    };
    const Case cases[] = {
        {AssetKind_Video, "clip.mp4", 9},      {AssetKind_Image, "logo.png", 10},  {AssetKind_Batch, "stage.fbx", 11},
        {AssetKind_Audio, "song.wav", 42},     {AssetKind_Notch, "block.dfxdll", 40}, {AssetKind_Unreal, "level.uproject", 39},
        {AssetKind_Tox, "component.tox", 95},
    };
    uint32_t id = 101;
    for (const Case& c : cases)
    {
        VAsset* asset = CreateAssetOfKind(c.kind, id++, folder / c.file);
        ASSERT_NE(asset, nullptr) << c.file;
        asset->Name.SetText(c.file);
        int icon = -1;
        std::string label;
        ASSERT_TRUE(GetDragItemIcon(asset, icon, label)) << c.file;
        EXPECT_EQ(icon, c.icon) << c.file;
        EXPECT_EQ(label, c.file);
    }
}

// A script is held as a picture of the video kind, for the players and filters that take it,
// yet it is no video: dragged, it shows the icon of every kind without one of its own.
TEST_F(DragTooltipAssetTest, ADraggedScriptShowsNoVideoIcon)
{
    {
        std::ofstream out(folder / "show.lua");
        out << "return 1\n";
    }
    VAsset* script = am->ImportFile(folder / "show.lua", nullptr);
    ASSERT_NE(script, nullptr);
    int icon = -1;
    std::string label;
    ASSERT_TRUE(GetDragItemIcon(script, icon, label));
    EXPECT_EQ(icon, 4);
}
