// The soft-edge editor's "Setup" panel in real Dear ImGui frames, on the object of a real
// "Texture softedge" node: the Mode combo asks the node for the other mode (one undo step), is
// locked while pins drive the handles, the mode decides between "Luminance" and "Render
// handles", the exponent drag commits once and the warp takes it clamped, and "Reset" is one
// undo step that is greyed while the warp is released.
#include "TextureTestKit.h"

#include "mapping/SoftedgeBase.h"
#include "texnodes/TextureSoftedgeNode.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

using namespace texturetest;

namespace
{
const ImVec2 kPanel(420, 420);

class SoftedgeSetupPanelTest : public uitest::PanelHarness<TextureNodeTest>
{
protected:
    void SetUp() override
    {
        PanelHarness::SetUp();
        node = Make<VTextureSoftedgeNode>(kTextureSoftedgeNodeType);
        ASSERT_NE(node, nullptr);
        object = node->Object();
        ASSERT_NE(object, nullptr);
        Redraw();
        undo->ClearHistory();
    }
    void Redraw() override
    {
        PanelFrame(kPanel, [this] { object->DrawSetup(overridden); });
    }
    float Find(const char* label) { return FindItem(label, kPanel, 60.0f, 400.0f); }
    std::string Text()
    {
        std::string text;
        PanelFrame(kPanel, [&] { text = TextDrawnBy([this] { object->DrawSetup(overridden); }); });
        return text;
    }
    // Opens the Mode combo and clicks the entry `entry` (0 "Simple", 1 "Free") of its list.
    void ChooseMode(int entry)
    {
        const float y = Find("Mode");
        ASSERT_GE(y, 0.0f);
        Click(60.0f, y);
        const auto entries = PopupEntriesDown(60.0f, y, y + 120.0f);
        if (overridden)
        {
            EXPECT_TRUE(entries.empty()) << "the list opens while pins drive the handles";
            return;
        }
        ASSERT_EQ(entries.size(), 2u);
        Click(60.0f, entries[static_cast<size_t>(entry)].second + 2.0f);
    }

    HeadlessImGui imgui;
    VTextureSoftedgeNode* node = nullptr;
    SoftedgeBase* object = nullptr;
    bool overridden = false;
};
}  // namespace

TEST_F(SoftedgeSetupPanelTest, TheModeComboAsksTheNodeAndTheModeDecidesWhatThePanelShows)
{
    struct Case
    {
        const char* what;
        bool overridden;
        int choose;
        int32_t modeAfter;
        size_t undoSteps;
    };
    const Case cases[] = {
        {"Free to Simple", false, 0, SoftedgeMode_Simple, 1},
        {"Simple to Free", false, 1, SoftedgeMode_Free, 2},
        {"locked while pins drive the handles", true, 0, SoftedgeMode_Free, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        overridden = c.overridden;
        ChooseMode(c.choose);
        EXPECT_EQ(object->Mode.Value(), c.modeAfter);
        EXPECT_EQ(undo->History().size(), c.undoSteps);
        Redraw();
        const std::string text = Text();
        const bool simple = c.modeAfter == SoftedgeMode_Simple;
        EXPECT_EQ(text.find("Luminance") != std::string::npos, simple) << text;
        EXPECT_EQ(text.find("Render handles") != std::string::npos, !simple) << text;
        EXPECT_EQ(text.find("One or more handles overridden with values on node input pins") != std::string::npos,
                  c.overridden)
            << text;
    }
    // Undo takes the last change of mode back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(object->Mode.Value(), SoftedgeMode_Simple);
}

TEST_F(SoftedgeSetupPanelTest, RenderHandlesIsOneUndoStep)
{
    const float y = Find("Render handles");
    ASSERT_GE(y, 0.0f);
    Click(30.0f, y);
    EXPECT_TRUE(object->DrawHandles.Value());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(object->DrawHandles.Value());
}

TEST_F(SoftedgeSetupPanelTest, TheExponentDragCommitsOnceAndTheWarpTakesItClamped)
{
    node->ChangeMode(SoftedgeMode_Simple);
    Redraw();
    undo->ClearHistory();
    const float y = Find("Exponent");
    ASSERT_GE(y, 0.0f);
    struct Case
    {
        const char* what;
        float by;        // pixels dragged
        bool raised;     // the exponent ends above 1
    };
    for (const Case& c : {Case{"to the right", 80.0f, true}, Case{"to the left", -150.0f, false}})
    {
        SCOPED_TRACE(c.what);
        const size_t steps = undo->History().size();
        LetASecondPass();  // the press is not taken for a double click (which types instead)
        const float x = 200.0f;
        Mouse(x, y, false);
        Redraw();
        Mouse(x, y, true);
        Redraw();
        for (int i = 1; i <= 8; ++i)
        {
            Mouse(x + c.by * static_cast<float>(i) / 8.0f, y, true);
            Redraw();
        }
        Mouse(x + c.by, y, false);
        Redraw();
        EXPECT_EQ(object->Exp.Value() > 1.0f, c.raised) << object->Exp.Value();
        EXPECT_NE(object->Exp.Value(), 1.0f);
        EXPECT_EQ(undo->History().size(), steps + 1);
        EXPECT_FLOAT_EQ(object->Warp->GetBlendExponent(), std::max(1.0f, object->Exp.Value()));
    }
}

TEST_F(SoftedgeSetupPanelTest, ResetIsOneUndoStepAndIsGreyedWhileTheWarpIsReleased)
{
    object->Exp.SetSilently(2.5f);
    object->Nodes.items = {0.1f, 0.2f, 0.3f, 0.4f};
    object->Inner.items[0] = {0.3f, 0.3f};
    undo->ClearHistory();

    // Released (the node bypassed): the button is there but takes no click.
    object->ReleaseGpuResources();
    Redraw();
    float y = Find("Reset");
    ASSERT_GE(y, 0.0f);
    Click(200.0f, y);
    EXPECT_EQ(object->Exp.Value(), 2.5f);
    EXPECT_TRUE(undo->History().empty());

    object->EnsureWarp();
    Redraw();
    y = Find("Reset");
    ASSERT_GE(y, 0.0f);
    Click(200.0f, y);
    EXPECT_EQ(object->Exp.Value(), 1.0f);
    EXPECT_EQ(object->Nodes.items, std::vector<float>(4, 0.0f));
    EXPECT_EQ(object->Inner.items[0], glm::vec2(0.2f, 0.2f));
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(object->Exp.Value(), 2.5f);
    EXPECT_EQ(object->Inner.items[0], glm::vec2(0.3f, 0.3f));
}
