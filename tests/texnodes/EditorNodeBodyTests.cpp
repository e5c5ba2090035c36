// The bodies of the six editor-backed texture nodes in real Dear ImGui frames: "Setup" opens
// the node's editor (and brings a folded one back to the front), and the output picture is
// shown in the body only while the node ran in the frame, its preview is on, its output holds a
// picture and something reads that output; the editor's info button opens its own quick tips.
#include "TextureTestKit.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/TextureCropNode.h"
#include "texnodes/TextureMaskNode.h"
#include "texnodes/TextureSoftedgeNode.h"
#include "texnodes/TextureWarpMeshNode.h"
#include "texnodes/TextureWarpNode.h"
#include "texnodes/TextureWarpPerspectiveNode.h"
#include "texnodes/cv/CvCombineNode.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "ui/UiStyle.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

using namespace texturetest;

namespace
{
class EditorNodeBodyTest : public uitest::PanelHarness<TextureNodeTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 400), [this] {
            if (!node) return;
            node->contentWidth = 200.0f;
            node->DrawNodeUi();
            if (withEditor && node->IsEditorOpen())
            {
                // Beside the body, so that the body's button stays in reach.
                ImGui::SetNextWindowPos(ImVec2(420, 0));
                node->DrawEditor();
            }
        });
    }
    // The editor's own window: the one top-level window besides the body that the last frame drew.
    static ImGuiWindow* EditorWindow()
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->WasActive && !(w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) &&
                std::string(w->Name).find("###") != std::string::npos)
                return w;
        return nullptr;
    }

    HeadlessImGui imgui;
    VLayerNode* node = nullptr;
    bool withEditor = false;
};

const struct
{
    const char* name;
    int type;
    bool takesInput;  // the mask draws from its own polygons
    const char* quickTips;  // the topic of the editor's info button; null: it has none
} kEditorNodes[] = {
    {"Texture crop", kTextureCropNodeType, true, nullptr},
    {"Texture mask", kTextureMaskNodeType, false, "Polygon Mask Node"},
    {"Texture softedge", kTextureSoftedgeNodeType, true, "Softedge Node"},
    {"Texture mesh warp", kTextureWarpMeshNodeType, true, "Mesh Warp Node"},
    {"Texture warp & blend", kTextureWarpNodeType, true, nullptr},
    {"Texture perspective warp", kTextureWarpPerspectiveNodeType, true, "Perspective Warp Node"},
};
}  // namespace

TEST_F(EditorNodeBodyTest, SetupOpensTheEditorOfEachNode)
{
    for (const auto& kind : kEditorNodes)
    {
        SCOPED_TRACE(kind.name);
        node = Make<VLayerNode>(kind.type);
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->IsEditorOpen()) << "an editor starts closed";
        const float y = FindItem("Setup", ImVec2(400, 400), 20.0f, 200.0f);
        ASSERT_GE(y, 0.0f);
        Click(20.0f, y);
        EXPECT_TRUE(node->IsEditorOpen());
    }
}

TEST_F(EditorNodeBodyTest, TheOutputPictureShowsOnlyWhileTheNodeRanWithPreviewAndAReader)
{
    for (const auto& kind : kEditorNodes)
        for (const auto& c : kBodyPictureCases)
        {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            node = Make<VLayerNode>(kind.type);
            ASSERT_NE(node, nullptr);
            if (auto* mask = dynamic_cast<VTextureMaskNode*>(node)) mask->resolutionPin->value.SetSilently({64, 32});
            if (kind.takesInput)
            {
                auto* in = dynamic_cast<VTextureInput*>(node->inputs[0]);
                ASSERT_NE(in, nullptr);
                Wire(Source(TestPicture())->output, in);
            }
            auto* out = dynamic_cast<VTextureOutput*>(node->outputs[0]);
            ASSERT_NE(out, nullptr);
            VLayerNode* reader = Make<VLayerNode>(kTextureCropNodeType);
            if (c.read) Wire(out, reader->inputs[0]);
            node->preview = c.preview;
            Run(node);
            ASSERT_NE(out->texture, nullptr) << "the node made a picture";
            node->ranThisFrame = c.ran;
            Redraw();
            if (c.shown) EXPECT_GT(TextureDrawCount(*out->texture), 0);
            else EXPECT_EQ(TextureDrawCount(*out->texture), 0);
        }
}

TEST_F(EditorNodeBodyTest, SetupBringsAFoldedEditorBackToTheFront)
{
    withEditor = true;
    struct Kind
    {
        const char* name;
        int type;
    };
    std::vector<Kind> kinds;
    for (const auto& kind : kEditorNodes) kinds.push_back({kind.name, kind.type});
    kinds.push_back({"Combine", kCvCombineNodeType});
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        node = Make<VLayerNode>(kind.type);
        ASSERT_NE(node, nullptr);
        const float y = FindItem("Setup", ImVec2(400, 400), 20.0f, 200.0f);
        ASSERT_GE(y, 0.0f);
        Click(20.0f, y);
        ASSERT_TRUE(node->IsEditorOpen());
        Redraw();
        ImGuiWindow* editor = EditorWindow();
        ASSERT_NE(editor, nullptr) << "the editor is drawn";
        // Folded, and the body has the focus.
        editor->Collapsed = true;
        Redraw();
        ImGui::FocusWindow(ImGui::FindWindowByName(uitest::kPanelWindow));
        Redraw();
        ASSERT_TRUE(editor->Collapsed);
        Click(20.0f, y);
        Redraw();
        EXPECT_FALSE(editor->Collapsed) << "Setup unfolds it";
        ASSERT_NE(GImGui->NavWindow, nullptr);
        EXPECT_EQ(GImGui->NavWindow->RootWindow, editor) << "and gives it the focus";
        // Closed again for the next kind; its window stays in the context but is not drawn.
        node = nullptr;
        Redraw();
    }
}

// The info button in the top right corner of an editor's canvas opens the quick tips on that
// editor's own topic; the crop and warp-and-blend editors have none, and a click there opens
// nothing.
TEST_F(EditorNodeBodyTest, EachEditorsInfoButtonOpensTheQuickTipsOnItsOwnTopic)
{
    withEditor = true;
    std::vector<std::string> opened;
    QuickTipsOpener = [&](const char* topic) { opened.emplace_back(topic ? topic : "(none)"); };
    for (const auto& kind : kEditorNodes)
    {
        SCOPED_TRACE(kind.name);
        opened.clear();
        node = Make<VLayerNode>(kind.type);
        ASSERT_NE(node, nullptr);
        const float y = FindItem("Setup", ImVec2(400, 400), 20.0f, 200.0f);
        ASSERT_GE(y, 0.0f);
        Click(20.0f, y);
        Redraw();
        const ImGuiWindow* editor = EditorWindow();
        ASSERT_NE(editor, nullptr);
        const ImGuiWindow* canvas = nullptr;
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->WasActive && w->RootWindow == editor && std::strstr(w->Name, "scrollableNodesArea12")) canvas = w;
        ASSERT_NE(canvas, nullptr);
        const float s = UiScale;
        const ImVec2 button = canvas->Pos + ImVec2(canvas->Size.x - 23.0f * s + 9.0f * s, 5.0f * s + 9.0f * s);
        Click(button.x, button.y);
        if (kind.quickTips)
        {
            EXPECT_EQ(opened, std::vector<std::string>{kind.quickTips});
        }
        else
        {
            EXPECT_TRUE(opened.empty());
        }
        node = nullptr;
        Redraw();
    }
    QuickTipsOpener = nullptr;
}
