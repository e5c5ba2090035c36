// The bodies and settings of texture nodes in real Dear ImGui frames with synthetic input:
// choosing an installed family in "Font face" is one undo step, the LUT node's "Generate LUT"
// drops its table so the next refresh reads the file again while "Browse" asks for the LUT file
// kinds, the "Reset" buttons of Chromakey and Color grid are one undo step each, "Load
// calibration" is offered in a layer that is not running, the "Mode" list of a blend node
// without a Mode pin sets its mode as one undo step, the generators' and the blend's previews
// follow their rules, and the LUT node's "Show in Explorer" opens the folder of its file or
// tells the operator why it could not.
#include "TextureTestKit.h"
#include "core/util/FileDialogService.h"
#include "texnodes/TextTextureNodes.h"
#include "texnodes/TextureLutNode.h"
#include "texnodes/ChromakeyNode.h"
#include "texnodes/ColorGridNode.h"
#include "texnodes/LensDistortNode.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/TextureBlendNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/VectorPins.h"
#include "platform_text/TextLayout.h"
#include "support/FileDialogAnswer.h"
#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <rapidjson/document.h>
#include "ui/PanelTestKit.h"
#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "support/ScopedDisplay.h"

#include <fstream>
#include <chrono>
#include <thread>

using namespace texturetest;

namespace
{
// A node offering a colour, for a wire into a colour pin.
class ColorSourceNode : public VLayerNode
{
public:
    ColorSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VColorOutput*>(AddOutput(PinDataType_Color, "Color"));
    }
    VColorOutput* output;
};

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

// A font family's name is the font's own: the face a project holds is shown whole in the combo,
// a "##" in it included.
TEST_F(TextNodeBodyTest, FontNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    auto* text = Make<VStringToTextureNode>(kStringToTextureNodeType);
    node = text;
    settings = true;
    rapidjson::Document data;
    data.Parse(R"({"Face": "Fancy##Bold"})");
    text->ReadData(data);
    ASSERT_STREQ(text->Face.Text(), "Fancy##Bold");
    Redraw();
    const std::string letters = LettersDrawnInWindow(ImGui::FindWindowByName(uitest::kPanelWindow));
    EXPECT_NE(letters.find("Fancy##Bold"), std::string::npos) << letters;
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

// "Reset" in the body: the pins it covers go back to their defaults in one undo step (the
// Chromakey sets a wired pin's own value too; the Color grid leaves a wired colour be).
TEST_F(TextNodeBodyTest, ResetButtonsAreOneUndoStepEach)
{
    auto* key = Make<VChromakeyNode>(kChromakeyNodeType);
    auto* grid = Make<VColorGridNode>(kColorGridNodeType);
    ASSERT_TRUE(key && grid);
    key->colorPin->value.SetSilently(PinColor(1.0f, 0.0f, 0.0f, 1.0f));
    key->rangePin->value.SetSilently(glm::vec2(0.1f, 0.2f));
    key->featherPin->value.SetSilently(4);
    const PinColor changed(0.2f, 0.2f, 0.2f, 1.0f);
    for (VColorInput* pin : {grid->leftPin, grid->middlePin, grid->rightPin}) pin->value.SetSilently(changed);
    auto* colour = CreateObjectWithNewId<ColorSourceNode>(glm::vec2(0.0f));
    Wire(colour->output, grid->middlePin);
    // The Chromakey's range is wired: "Reset" still sets the pin's own value.
    auto* range = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    Wire(range->AddOutput(PinDataType_Vec2, "Range"), key->rangePin);

    node = key;
    float reset = ItemY("Reset");
    ASSERT_GE(reset, 0.0f);
    size_t before = undo->History().size();
    Click(20.0f, reset);
    EXPECT_EQ(key->colorPin->value.Value(), VChromakeyNode::kDefaultKey);
    EXPECT_EQ(key->rangePin->value.Value(), VChromakeyNode::kDefaultRange);
    EXPECT_EQ(key->featherPin->value.Value(), 0);
    EXPECT_EQ(undo->History().size(), before + 1);

    node = grid;
    reset = ItemY("Reset");
    ASSERT_GE(reset, 0.0f);
    before = undo->History().size();
    Click(20.0f, reset);
    EXPECT_EQ(grid->leftPin->value.Value(), grid->leftPin->defaultValue.Value());
    EXPECT_EQ(grid->rightPin->value.Value(), grid->rightPin->defaultValue.Value());
    EXPECT_EQ(grid->middlePin->value.Value(), changed);  // connected: left as it is
    EXPECT_EQ(undo->History().size(), before + 1);

    // One undo step each, the last first.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(grid->leftPin->value.Value(), changed);
    EXPECT_EQ(grid->rightPin->value.Value(), changed);
    EXPECT_EQ(key->featherPin->value.Value(), 0);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(key->colorPin->value.Value(), PinColor(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(key->rangePin->value.Value(), glm::vec2(0.1f, 0.2f));
    EXPECT_EQ(key->featherPin->value.Value(), 4);
}

// A lens node in a layer that is not running still offers "Load calibration", and the button
// asks for the calibration file kinds.
TEST_F(TextNodeBodyTest, LoadCalibrationIsOfferedInALayerThatIsNotRunning)
{
    auto* lens = Make<VXLensDistortNode>(kLensDistortNodeType);
    ASSERT_NE(lens, nullptr);
    lens->ranThisFrame = false;
    node = lens;
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({});  // cancelled: nothing changes
    const float button = ItemY("Load calibration##lensdistort");
    ASSERT_GE(button, 0.0f);
    Click(20.0f, button);
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFile);
    EXPECT_FLOAT_EQ(lens->parameterPins[VXLensDistortNode::Param_K1]->GetValue(), 0.0f);
}

// A blend node of an older pin set, without a "Mode" pin, offers its mode in the settings; a
// choice there is one undo step, and the record carries it.
TEST_F(TextNodeBodyTest, ABlendNodeWithoutAModePinTakesItsModeFromTheSettings)
{
    auto* blend = Make<VTextureBlendNode>(kTextureBlendNodeType);
    ASSERT_NE(blend, nullptr);
    const size_t at = blend->FindInput("Mode");
    ASSERT_LT(at, blend->inputs.size());
    VNodeInput* mode = blend->inputs[at];
    blend->inputs.erase(blend->inputs.begin() + static_cast<ptrdiff_t>(at));
    delete mode;
    blend->OnPropertyChanged(998);
    ASSERT_EQ(blend->modePin, nullptr);
    node = blend;
    settings = true;
    const float combo = ItemY("Mode");
    ASSERT_GE(combo, 0.0f);
    const size_t before = undo->History().size();
    for (float y = combo + 20.0f; y < combo + 200.0f && blend->ModeProperty.Value() == NodeBlendingMode_Multiply; y += 6.0f)
    {
        Click(20.0f, combo);
        Click(20.0f, y);
    }
    const int chosen = blend->ModeProperty.Value();
    ASSERT_NE(chosen, NodeBlendingMode_Multiply) << "no mode was picked";
    EXPECT_EQ(blend->Mode(), chosen);
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(blend->ModeProperty.Value(), NodeBlendingMode_Multiply);
}

// The generators' and the blend's bodies show their picture only while the node ran with its
// preview on and something reads the output; the checkerboard shows its own whether or not
// anything reads it.
TEST_F(TextNodeBodyTest, GeneratorAndBlendBodiesShowTheirPictureByTheirOwnRule)
{
    struct Kind
    {
        const char* name;
        int type;
        bool shownUnread;
    } kinds[] = {{"Checkerboard", kCheckerboardNodeType, true},
                 {"Color to texture", kColorToTextureNodeType, false},
                 {"Color grid", kColorGridNodeType, false},
                 {"Texture blend", kTextureBlendNodeType, false}};
    for (const Kind& kind : kinds)
        for (const BodyPictureCase& c : kBodyPictureCases)
        {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            node = Make<VLayerNode>(kind.type);
            ASSERT_NE(node, nullptr);
            for (VNodeInput* in : node->inputs)
            {
                if (auto* size = dynamic_cast<VXResolutionInput*>(in)) size->value.SetSilently({32, 18});
                if (dynamic_cast<VTextureInput*>(in)) Wire(Source(TestPicture())->output, in);
            }
            auto* out = dynamic_cast<VTextureOutput*>(node->outputs[0]);
            ASSERT_NE(out, nullptr);
            if (c.read) Wire(out, Make<VLayerNode>(kTextureBlendNodeType)->inputs[0]);
            node->preview = c.preview;
            Run(node);
            ASSERT_NE(out->texture, nullptr) << "the node made a picture";
            node->ranThisFrame = c.ran;
            Redraw();
            const bool shown = c.shown || (kind.shownUnread && c.ran && c.preview);
            if (shown) EXPECT_GT(TextureDrawCount(*out->texture), 0);
            else EXPECT_EQ(TextureDrawCount(*out->texture), 0);
        }
}

// "Show in Explorer" hands the folder of the stored LUT path to the desktop's opener; a folder
// that is not there starts nothing, and a machine without a desktop tells the operator.
TEST_F(TextNodeBodyTest, ShowInExplorerOpensTheFolderOfTheLutFile)
{
    using namespace std::chrono_literals;
    vxtest::TempFolder folder;
    const std::filesystem::path written = folder / "opened.txt";
    const std::filesystem::path opener = folder / "opener.sh";
    {
        std::ofstream out(opener);
        out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << written.string() << "'\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    std::vector<std::string> notices;
    GetAppHooks().notifyOperator = [&](int, const std::string& text) { notices.push_back(text); };
    auto* lut = Make<VTextureLUTNode>(kTextureLutNodeType);
    node = lut;
    struct Case
    {
        std::filesystem::path stored;
        const char* display;
        std::string opened;  // what the opener was given; empty: not started
        std::string notice;
    } cases[] = {
        {folder / "grade.cube", ":99", folder.Path().string(), ""},
        {folder / "gone" / "grade.cube", ":99", "", ""},
        {folder / "grade.cube", nullptr, "", DesktopOpenNotice(DesktopOpenFailure::NoDesktop)},
    };
    SetShellOpenProgram(opener.string());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored.string());
        std::filesystem::remove(written);
        notices.clear();
        lut->LutPath.SetText(c.stored.string());
        vxtest::ScopedDisplay display(c.display);
        const float button = ItemY("Show in Explorer");
        ASSERT_GE(button, 0.0f);
        Click(20.0f, button);
        if (!c.opened.empty())
        {
            // The opener is a child of the program: its end is the event waited for.
            for (int i = 0; i < 400 && ReapShellOpenChildren() > 0; ++i) std::this_thread::sleep_for(5ms);
            std::ifstream in(written);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, c.opened);
        }
        else
            EXPECT_FALSE(std::filesystem::exists(written));
        EXPECT_EQ(notices, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
    }
    SetShellOpenProgram("xdg-open");
    GetAppHooks().notifyOperator = nullptr;
    ReapShellOpenChildren();
}
