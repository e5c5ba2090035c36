// The bodies and settings of String to texture and Texture LUT in real Dear ImGui frames with
// synthetic input: choosing an installed family in "Font face" is one undo step, and the LUT
// node's "Generate LUT" drops its table so the next refresh reads the file again while
// "Browse" asks for the LUT file kinds.
#include "TextureTestKit.h"
#include "core/util/FileDialogService.h"
#include "texnodes/TextTextureNodes.h"
#include "texnodes/TextureLutNode.h"
#include "platform_text/TextLayout.h"
#include "support/FileDialogAnswer.h"
#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

#include <fstream>

using namespace texturetest;

namespace
{
class TextNodeBodyTest : public uitest::PanelHarness<TextureNodeTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 600), [this] {
            if (!node) return;
            node->contentWidth = 300.0f;
            if (settings) node->DrawSettings();
            else node->DrawNodeUi();
        });
    }
    float ItemY(const char* label) { return FindItem(label, ImVec2(400, 600), 20.0f, 300.0f); }

    HeadlessImGui imgui;
    VLayerNode* node = nullptr;
    bool settings = false;
};
}  // namespace

TEST_F(TextNodeBodyTest, ChoosingAFontFaceIsOneUndoStep)
{
    auto* text = Make<VStringToTextureNode>(kStringToTextureNodeType);
    node = text;
    settings = true;
    const float combo = ItemY("Font face");
    ASSERT_GE(combo, 0.0f);
    const size_t before = undo->History().size();
    // Open the list and pick whatever family lies under the pointer a few rows down.
    for (float y = combo + 20.0f; y < combo + 200.0f && std::string(text->Face.Text()) == "Arial"; y += 6.0f)
    {
        Click(20.0f, combo);
        Click(20.0f, y);
    }
    const std::string chosen = text->Face.Text();
    ASSERT_NE(chosen, "Arial") << "no family was picked";
    EXPECT_TRUE(IsFontFamilyInstalled(chosen));
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo()) << undo->History().back().record;
    EXPECT_STREQ(text->Face.Text(), "Arial") << undo->History().back().record;  // Arial is not installed: the check keeps the name
}

TEST_F(TextNodeBodyTest, GenerateLutReleasesTheTableAndBrowseAsksForLutFiles)
{
    vxtest::TempFolder folder;
    {
        std::ofstream out(folder / "grade.cube");
        out << "LUT_3D_SIZE 4\n";
        for (int i = 0; i < 64; ++i) out << "0.5 0.5 0.5\n";
    }
    auto* lut = Make<VTextureLUTNode>(kTextureLutNodeType);
    lut->LutPath.SetText((folder / "grade.cube").string());
    lut->RefreshStatus();
    ASSERT_TRUE(lut->heldLut);
    node = lut;
    const float generate = ItemY("Generate LUT");
    ASSERT_GE(generate, 0.0f);
    Click(20.0f, generate);
    EXPECT_FALSE(lut->heldLut);
    lut->RefreshStatus();
    EXPECT_TRUE(lut->heldLut);

    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({});  // cancelled: the path stays
    const float browse = ItemY("Browse##lutfile");
    ASSERT_GE(browse, 0.0f);
    Click(20.0f, browse);
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFile);
    EXPECT_EQ(lut->Path(), (folder / "grade.cube").string());
}
