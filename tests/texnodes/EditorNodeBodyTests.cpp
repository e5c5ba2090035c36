// The bodies of the six editor-backed texture nodes in real Dear ImGui frames: "Setup" opens
// the node's editor (and brings a folded one back to the front), and the output picture is
// shown in the body only while the node ran in the frame, its preview is on, its output holds a
// picture and something reads that output.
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

#include <imgui.h>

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
} kEditorNodes[] = {
    {"Texture crop", kTextureCropNodeType, true},
    {"Texture mask", kTextureMaskNodeType, false},
    {"Texture softedge", kTextureSoftedgeNodeType, true},
    {"Texture mesh warp", kTextureWarpMeshNodeType, true},
    {"Texture warp & blend", kTextureWarpNodeType, true},
    {"Texture perspective warp", kTextureWarpPerspectiveNodeType, true},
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
