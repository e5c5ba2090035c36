// The Texture warp & blend node with its "Warp and blend setup" editor: node, window and object
// made and removed together, the pictures it renders against a reference computed here, the
// "Data" envelope of old and new files through the editor-node route, and the editor driven in
// real Dear ImGui frames with synthetic mouse and keys.
#include "TextureTestKit.h"

#include "catalogue/NodeCatalogue.h"
#include "stage/canvas/MappingRegistration.h"
#include "mapping/VWarpAndBlendWindow.h"
#include "mapping/WarpAndBlend.h"
#include "texnodes/TextureWarpNode.h"
#include "support/ObjectRecordText.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstring>

using namespace texturetest;

namespace
{
class TextureWarpNodeTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        registrar->Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
        GetWarpAndBlendFileVersionSource() = nullptr;
    }
    void TearDown() override
    {
        GetWarpAndBlendFileVersionSource() = nullptr;
        TextureNodeTest::TearDown();
    }
    VTextureWarpNode* MakeWarpNode() { return Make<VTextureWarpNode>(kTextureWarpNodeType); }
    VTextureWarpNode* FromJson(const std::string& json, uint32_t requestedId)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError()) << json;
        return dynamic_cast<VTextureWarpNode*>(
            CreateNodeWithId(requestedId, doc, kTextureWarpNodeType, nullptr, glm::vec2(0.0f)));
    }
    static void Corners(WarpAndBlend& warp, const std::array<glm::vec2, 4>& corners)
    {
        for (size_t i = 0; i < 4; ++i) warp.Engine->SetControlPoint(i, corners[i]);
    }
    static void Enable(VXProperty<bool>& property, WarpAndBlend& warp)
    {
        property.Set(true);
        warp.OnPropertyChanged(static_cast<int>(property.PropertyId));
    }
};

// The blend factor of the soft edge at a fraction a of the ramp (gamma 1).
float TextureWarpNodeRamp(float a, float luminance, float exponent)
{
    return a < 0.5f ? luminance * std::pow(2.0f * a, exponent)
                    : 1.0f - (1.0f - luminance) * std::pow(2.0f * (1.0f - a), exponent);
}
}  // namespace

TEST_F(TextureWarpNodeTest, ANewNodeHasItsPinsWindowAndObjectAndIsNotOfferedInTheMenu)
{
    VTextureWarpNode* node = MakeWarpNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->name, "Input");
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Texture);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    ASSERT_NE(node->window, nullptr);
    EXPECT_EQ(std::string(node->window->GetName()), "Warp and blend setup");
    EXPECT_EQ(node->window->GetTitle().rfind("Warp and blend setup###", 0), 0u);
    EXPECT_FALSE(node->IsEditorOpen());
    WarpAndBlend* warp = node->Warp();
    ASSERT_NE(warp, nullptr);
    EXPECT_TRUE(IsObjectListed(warp));
    EXPECT_EQ(warp->VXType, VXType_WarpAndBlend);
    // Deprecated: made from files and by type, never offered by the add-node menu.
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(kTextureWarpNodeType);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->Flags & NodeCatalogueFlags_Deprecated, 0);

    const size_t before = MasterObjectCount();
    RemoveObject(node);
    EXPECT_FALSE(IsObjectListed(warp));
    EXPECT_EQ(MasterObjectCount(), before - 2);
}

TEST_F(TextureWarpNodeTest, AMovedQuadRendersAsTheReferenceComputedOnTheCpu)
{
    VTextureWarpNode* node = MakeWarpNode();
    WarpAndBlend& warp = *node->Warp();
    constexpr int W = 64, H = 32;
    const Picture ramp = MakePicture(W, H, [](int x, int y) { return Rgba{(x + 0.5f) / W, (y + 0.5f) / H, 0.0f, 1.0f}; });
    PictureNode* source = Source(ramp);
    Wire(source->output, node->inputPin);
    Enable(warp.WEnabled, warp);
    warp.Mode.Set(warping::WarpMode_Linear);
    warp.OnPropertyChanged(WarpAndBlend::Prop_Mode);
    // The quad shrunk to the middle half of the picture: the whole input lands inside it, the
    // rest is the opaque black the frame is cleared to.
    Corners(warp, {glm::vec2(0.25f, 0.25f), glm::vec2(0.75f, 0.25f), glm::vec2(0.75f, 0.75f), glm::vec2(0.25f, 0.75f)});
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    const Picture out = ReadBack(*node->outputPin->texture);
    ASSERT_EQ(out.width, W);
    ASSERT_EQ(out.height, H);
    int compared = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const float u = (x + 0.5f) / W, v = (y + 0.5f) / H;
            // Pixels on the quad's border are partly covered; the reference skips them.
            const float margin = 1.0f / H;
            if (std::fabs(u - 0.25f) < margin || std::fabs(u - 0.75f) < margin || std::fabs(v - 0.25f) < margin ||
                std::fabs(v - 0.75f) < margin)
                continue;
            const bool inside = u > 0.25f && u < 0.75f && v > 0.25f && v < 0.75f;
            const Rgba expected = inside ? Rgba{(u - 0.25f) / 0.5f, (v - 0.25f) / 0.5f, 0.0f, 1.0f} : Rgba{0, 0, 0, 1};
            const Rgba got = out.At(x, y);
            for (int c = 0; c < 4; ++c) ASSERT_NEAR(got[c], expected[c], 0.035f) << x << "," << y << " channel " << c;
            ++compared;
        }
    EXPECT_GT(compared, W * H / 2);
}

TEST_F(TextureWarpNodeTest, TheSoftEdgeFollowsTheRampOfItsLuminanceAndExponent)
{
    VTextureWarpNode* node = MakeWarpNode();
    WarpAndBlend& warp = *node->Warp();
    constexpr int W = 64, H = 16;
    PictureNode* source = Source(MakePicture(W, H, [](int, int) { return Rgba{1, 1, 1, 1}; }));
    Wire(source->output, node->inputPin);
    Enable(warp.SEnabled, warp);
    // Left ramp over the first quarter, right ramp over the last eighth.
    warp.BlendPoints.Points[0].value = 0.25f;
    warp.BlendPoints.Points[2].value = 0.875f;
    warp.BlendPoints.ApplyToWarp();
    warp.LuminanceValue.Set(0.4f);
    warp.OnPropertyChanged(WarpAndBlend::Prop_Luminance);
    warp.Exponent.Set(3.0f);
    warp.OnPropertyChanged(WarpAndBlend::Prop_Exponent);
    Run(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    for (int x = 0; x < W; ++x)
    {
        const float u = (x + 0.5f) / W;
        const float a = std::clamp(u / 0.25f, 0.0f, 1.0f) * std::clamp((1.0f - u) / 0.125f, 0.0f, 1.0f);
        const float expected = TextureWarpNodeRamp(a, 0.4f, 3.0f);
        EXPECT_NEAR(out.At(x, H / 2)[0], expected, 0.02f) << x;
        EXPECT_NEAR(out.At(x, H / 2)[3], 1.0f, 0.01f) << x;
    }
}

TEST_F(TextureWarpNodeTest, EveryFrameIsNewAnInputSizeChangeRemakesTheTargetAndBypassReleasesIt)
{
    VTextureWarpNode* node = MakeWarpNode();
    PictureNode* source = Source(TestPicture());
    Wire(source->output, node->inputPin);
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture),
                            Apply(TestPicture(), [](Rgba c, int, int) { return Rgba{c[0], c[1], c[2], 1.0f}; })),
              0.3f);
    const int32_t first = node->outputPin->changeCounter;
    Run(node);
    EXPECT_NE(node->outputPin->changeCounter, first);
    EXPECT_GT(node->vramMB, 0.0f);
    EXPECT_TRUE(node->window->DrivenByNode);

    source->output->SetValue(Upload(MakePicture(40, 30, [](int, int) { return Rgba{0, 1, 0, 1}; })));
    Run(node);
    ASSERT_NE(node->framebuffer, nullptr);
    EXPECT_EQ(node->framebuffer->GetWidth(), 40);
    EXPECT_EQ(node->framebuffer->GetHeight(), 30);
    EXPECT_EQ(node->Warp()->Engine->GetContentSize(), glm::vec2(40.0f, 30.0f));
    EXPECT_EQ(node->outputPin->texture->GetWidth(), 40);

    // "Render mesh" draws the grid into the output: the node's status says so.
    node->Warp()->Helpers.SetSilently(true);
    node->RefreshStatus();
    EXPECT_NE(node->statusBits & NodeStatus_RenderingHelpers, 0u);
    node->Warp()->Helpers.SetSilently(false);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits & NodeStatus_RenderingHelpers, 0u);

    node->Passthrough.SetSilently(true);
    node->RefreshStatus();
    EXPECT_EQ(node->framebuffer, nullptr);
    EXPECT_EQ(node->Warp()->OutputFbo, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter);

    // No input: the output is cleared.
    node->Passthrough.SetSilently(false);
    node->inputPin->Disconnect(source->output);
    source->output->Disconnect(node->inputPin);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, nullptr);
}

TEST_F(TextureWarpNodeTest, TheRecordKeepsTheObjectUnderWarpWindowWarpAndReadsBackThroughTheEditorNodeRoute)
{
    VTextureWarpNode* node = MakeWarpNode();
    WarpAndBlend* warp = node->Warp();
    warp->CommitSplits({1, 0});
    warp->Engine->SetControlPoint(2, {0.45f, 0.1f});
    warp->WEnabled.SetSilently(true);
    node->window->EditColour = {0.25f, 0.5f, 0.75f};
    const uint32_t nodeId = node->VXId(), warpId = warp->VXId();
    const std::string json = vxtest::ObjectRecordText(*node);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    const JsonValue& setup = doc["Data"]["WarpWindow"];
    ASSERT_TRUE(setup.IsObject());
    EXPECT_FLOAT_EQ(setup["EditCol"][2].GetFloat(), 0.75f);
    EXPECT_EQ(setup["Warp"]["VXId"].GetUint(), warpId);
    EXPECT_EQ(setup["Warp"]["VXType"].GetInt(), 13);
    EXPECT_EQ(setup["Warp"]["Points"].Size(), 18u);

    RemoveObject(node);
    VTextureWarpNode* again = FromJson(json, nodeId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->VXId(), nodeId);
    EXPECT_EQ(again->Warp()->VXId(), warpId);
    EXPECT_EQ(again->Warp()->Engine->GetNumControlPoints(), 6u);
    EXPECT_TRUE(again->Warp()->WEnabled.Value());
    EXPECT_EQ(again->window->EditColour, glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(vxtest::ObjectRecordText(*again), json);

    // Two pastes give two objects of their own.
    VTextureWarpNode* a = nullptr;
    VTextureWarpNode* b = nullptr;
    {
        ScopedCreationScope paste;
        a = FromJson(json, nodeId);
    }
    {
        ScopedCreationScope paste;
        b = FromJson(json, nodeId);
    }
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Warp()->VXId(), b->Warp()->VXId());
    a->Warp()->Engine->SetControlPoint(0, {0.3f, 0.3f});
    EXPECT_EQ(b->Warp()->Engine->GetControlPoint(0), glm::vec2(0.0f));
}

TEST_F(TextureWarpNodeTest, FilesFromBeforeTheObjectMemberKeepItsKeysInTheWindowValue)
{
    const char* flat =
        R"({"VXId": 700, "VXType": 2, "Data": {"WarpWindow": {"EditCol": [1, 0, 0], "WEnabled": true, "Splits": [0, 1],
            "Points": [0, 0.1, 0.1], "Exponent": 3}}})";
    const char* withoutMember = R"({"VXId": 701, "VXType": 2, "Data": {"WarpWindow": {"EditCol": [0, 1, 0]}}})";
    const char* nested =
        R"({"VXId": 702, "VXType": 2, "Data": {"WarpWindow": {"EditCol": [1, 0, 0], "Warp": {"WEnabled": true,
            "Splits": [0, 1], "Points": [0, 0.1, 0.1], "Exponent": 3}}}})";
    struct Case
    {
        int64_t tag;
        const char* record;
        bool readsFlatKeys;
    } cases[] = {
        {202204010000, flat, true},
        {202205111359, flat, true},
        {202205111400, flat, false},
        {-1, flat, false},
        {202301010000, withoutMember, false},
        {202301010000, nested, true},
        // A file without "VersionTag" (0): its window's own shape tells the layout, so files of
        // either layout read whole.
        {0, flat, true},
        {0, nested, true},
        {0, withoutMember, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tag);
        GetWarpAndBlendFileVersionSource() = [tag = c.tag] { return tag; };
        VTextureWarpNode* node = FromJson(c.record, 0);
        ASSERT_NE(node, nullptr);
        WarpAndBlend& warp = *node->Warp();
        EXPECT_EQ(warp.WEnabled.Value(), c.readsFlatKeys);
        EXPECT_EQ(warp.Rows(), c.readsFlatKeys ? 3u : 2u);
        EXPECT_FLOAT_EQ(warp.Exponent.Value(), c.readsFlatKeys ? 3.0f : 2.0f);
        EXPECT_EQ(warp.Engine->GetControlPoint(0), c.readsFlatKeys ? glm::vec2(0.1f) : glm::vec2(0.0f));
        RemoveObject(node);
    }

    // Without the window key, or with it of another type, no node is made.
    GetWarpAndBlendFileVersionSource() = nullptr;
    const size_t objects = MasterObjectCount();
    for (const char* record : {R"({"VXId": 5000, "VXType": 2})", R"({"VXId": 5000, "VXType": 2, "Data": {}})",
                               R"({"VXId": 5000, "VXType": 2, "Data": {"WarpWindow": 3}})",
                               R"({"VXId": 5000, "VXType": 2, "Data": {"Setup": {"Warp": {}}}})"})
    {
        SCOPED_TRACE(record);
        EXPECT_EQ(FromJson(record, 5000), nullptr);
        EXPECT_EQ(MasterObjectCount(), objects);
    }
}

// A damaged setup costs the node its geometry, not its place and wires: a window value that is
// a list, as for the other editor nodes, gives the node a default warp of its own.
TEST_F(TextureWarpNodeTest, AWindowValueThatIsAListGivesTheNodeADefaultWarp)
{
    for (int64_t tag : {int64_t(-1), int64_t(0), int64_t(202204010000), int64_t(202301010000)})
    {
        SCOPED_TRACE(tag);
        GetWarpAndBlendFileVersionSource() = [tag] { return tag; };
        const size_t objects = MasterObjectCount();
        VTextureWarpNode* node = FromJson(R"({"VXId": 5100, "VXType": 2, "Data": {"WarpWindow": [1, 2]}})", 5100);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->Warp(), nullptr);
        EXPECT_TRUE(IsObjectListed(node->Warp()));
        EXPECT_EQ(node->Warp()->Rows(), 2u);
        EXPECT_FALSE(node->Warp()->WEnabled.Value());
        RemoveObject(node);
        EXPECT_EQ(MasterObjectCount(), objects) << "the node took its warp with it";
    }
    GetWarpAndBlendFileVersionSource() = nullptr;
}

// ---- the editor in Dear ImGui frames -------------------------------------------------------------

namespace
{
class WarpAndBlendEditorTest : public TextureWarpNodeTest
{
protected:
    void SetUp() override
    {
        TextureWarpNodeTest::SetUp();
        imgui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_UpArrow] = UiKey_Up;
        io.KeyMap[ImGuiKey_DownArrow] = UiKey_Down;
        io.KeyMap[ImGuiKey_RightArrow] = UiKey_Right;
        io.KeyMap[ImGuiKey_LeftArrow] = UiKey_Left;
        io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        SetKeyboardClock([this] { return clockMs; });

        node = MakeWarpNode();
        ASSERT_NE(node, nullptr);
        source = Source(MakePicture(200, 100, [](int x, int y) { return Rgba{x / 199.0f, y / 99.0f, 0.5f, 1.0f}; }));
        Wire(source->output, node->inputPin);
        warp = node->Warp();
        Enable(warp->WEnabled, *warp);
        // One output pixel per screen pixel, the picture 60 pixels into the canvas.
        node->window->view->zoomLevel = 12.0f;
        node->window->view->pan = glm::vec2(-60.0f, -60.0f);
        node->OpenEditor();
        Frame();
        Frame();
        undo->ClearHistory();
    }
    void TearDown() override
    {
        SetKeyboardClock(nullptr);
        IsShiftDown = IsControlDown = false;
        ImGui::DestroyContext(imgui);
        TextureWarpNodeTest::TearDown();
    }
    void Frame()
    {
        Run(node);
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        node->DrawEditor();
        // The main window's end of frame frees the rubber band once the button is up.
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        clockMs += 16;
    }
    void MouseTo(glm::vec2 p) { ImGui::GetIO().MousePos = ImVec2(p.x, p.y); }
    void Button(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    void Shift(bool down) { ImGui::GetIO().KeyShift = down; }
    void Ctrl(bool down) { ImGui::GetIO().KeyCtrl = down; }
    void Key(int code, bool down) { ImGui::GetIO().KeysDown[code] = down; }
    glm::vec2 O() const { return node->window->PictureOrigin; }
    glm::vec2 S() const { return {node->window->DisplayedWidth, node->window->DisplayedHeight}; }
    glm::vec2 OnScreen(glm::vec2 p) const { return O() + p * S(); }
    glm::vec2 PointOnScreen(size_t index) const { return warp->Shown(O(), S(), index); }
    // Press at `from`, move in steps by `by`, release.
    void Drag(glm::vec2 from, glm::vec2 by, int steps = 6)
    {
        MouseTo(from);
        Frame();
        Button(true);
        Frame();
        for (int i = 1; i <= steps; ++i)
        {
            MouseTo(from + by * (static_cast<float>(i) / static_cast<float>(steps)));
            Frame();
        }
        Button(false);
        Frame();
        Frame();
    }
    void Click(glm::vec2 at)
    {
        MouseTo(at);
        Frame();
        Button(true);
        Frame();
        Button(false);
        Frame();
    }
    // The editor's settings panel, where the object draws its sections.
    ImGuiWindow* SidePanel() const
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "/settingsArea") && w->ParentWindow &&
                std::strstr(w->RootWindow->Name, node->window->uniqueId))
                return w;
        return nullptr;
    }
    // Ctrl+click on the drag field `label` of the panel's "Manual edit:" section (its number
    // `component` for a field of several), type `text` and press Enter: the field's typed input.
    bool TypeIntoManualEdit(const char* label, const char* text, int component = -1)
    {
        ImGuiWindow* panel = SidePanel();
        if (!panel) return false;
        ImGuiID id = ImHashStr(label, 0, ImHashStr("ManualEdit", 0, ImHashStr(node->window->uniqueId, 0, panel->ID)));
        if (component >= 0) id = ImHashData(&component, sizeof component, id);
        bool found = false;
        for (float y = panel->Pos.y + 2.0f; y < panel->Pos.y + panel->Size.y && !found; y += 4.0f)
        {
            // The second number of a pair sits right of the middle of the field.
            MouseTo({panel->Pos.x + panel->Size.x * (component == 1 ? 0.5f : 0.2f), y});
            Frame();
            found = GImGui->HoveredId == id;
        }
        if (!found) return false;
        Ctrl(true);
        Button(true);
        Frame();
        Button(false);
        Ctrl(false);
        Frame();  // a text field now, its text all selected
        for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
        Frame();
        Key(UiKey_Enter, true);
        Frame();
        Key(UiKey_Enter, false);
        Frame();
        return true;
    }

    ImGuiContext* imgui = nullptr;
    int64_t clockMs = 1000;
    VTextureWarpNode* node = nullptr;
    PictureNode* source = nullptr;
    WarpAndBlend* warp = nullptr;
};
}  // namespace

TEST_F(WarpAndBlendEditorTest, ShiftDraggingACornerMovesItAlongOneAxisAsOneUndoStepAndResetPutsItBack)
{
    ASSERT_EQ(S(), glm::vec2(200.0f, 100.0f));
    // Bottom right (index 2 of the 2 × 2 grid) dragged by (30, 10) with Shift: horizontal only.
    Shift(true);
    Drag(PointOnScreen(2), {30.0f, 10.0f});
    Shift(false);
    Frame();
    EXPECT_NEAR(warp->Engine->GetControlPoint(2).x, 1.15f, 1e-4f);
    EXPECT_NEAR(warp->Engine->GetControlPoint(2).y, 1.0f, 1e-4f);
    EXPECT_EQ(warp->Engine->GetControlPoint(1), glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(warp->Kind, WarpAndBlend::EditKind_CornerPoint);

    // By (10, 30): vertical only.
    Shift(true);
    Drag(PointOnScreen(1), {10.0f, 30.0f});
    Shift(false);
    EXPECT_NEAR(warp->Engine->GetControlPoint(1).x, 1.0f, 1e-4f);
    EXPECT_NEAR(warp->Engine->GetControlPoint(1).y, 0.3f, 1e-4f);
    EXPECT_EQ(undo->History().size(), 2u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Engine->GetControlPoint(1), glm::vec2(1.0f, 0.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_NEAR(warp->Engine->GetControlPoint(2).x, 1.15f, 1e-4f);

    warp->ResetWarp();
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(warp->Engine->GetControlPoint(2).x, 1.15f, 1e-4f);
}

TEST_F(WarpAndBlendEditorTest, ClicksSelectAndDeselectAndCtrlASelectsEveryPoint)
{
    Click(PointOnScreen(0));
    EXPECT_TRUE(warp->Points.Entries[0].selected);
    EXPECT_EQ(warp->TargetIndex(), 0);
    // Clicking the target again leaves no target.
    Click(PointOnScreen(0));
    EXPECT_FALSE(warp->Points.Entries[0].selected);
    EXPECT_FALSE(warp->HasTarget());
    EXPECT_EQ(undo->History().size(), 0u);  // clicks record nothing

    // Ctrl+A selects every point; a click on empty picture clears them all.
    Ctrl(true);
    Key('a', true);
    Frame();
    Key('a', false);
    Ctrl(false);
    Frame();
    for (const auto& e : warp->Points.Entries) EXPECT_TRUE(e.selected);
    Click(OnScreen({0.5f, 0.5f}));
    for (const auto& e : warp->Points.Entries) EXPECT_FALSE(e.selected);
    EXPECT_FALSE(warp->HasTarget());
}

TEST_F(WarpAndBlendEditorTest, ARubberBandSelectsAndWithCtrlTakesPointsOutOfTheSelection)
{
    warp->CommitSplits({1, 1});  // 3 × 3
    Frame();
    // Around the left column.
    Drag(OnScreen({-0.1f, -0.1f}), {40.0f, 120.0f});
    size_t selected = 0;
    for (const auto& e : warp->Points.Entries) selected += e.selected ? 1 : 0;
    EXPECT_EQ(selected, 3u);
    for (size_t place = 0; place < 3; ++place)
    {
        const size_t index = warp->IndexAtPlace(place);
        for (const auto& e : warp->Points.Entries)
            if (e.index == static_cast<int32_t>(index))
            {
                EXPECT_TRUE(e.selected) << index;
            }
    }
    // With Ctrl, a band around the top left point takes it out again.
    Ctrl(true);
    Drag(OnScreen({-0.1f, -0.1f}), {30.0f, 20.0f});
    Ctrl(false);
    Frame();
    selected = 0;
    for (const auto& e : warp->Points.Entries) selected += e.selected ? 1 : 0;
    EXPECT_EQ(selected, 2u);
    EXPECT_FALSE(warp->Points.Entries[0].selected);
}

TEST_F(WarpAndBlendEditorTest, ARubberBandOfTenPixelsOrLessIsAClickAndSelectsNothing)
{
    Frame();
    const glm::vec2 p = PointOnScreen(0);
    // Bands across the top-left point that start and end off its handle (a release on a
    // handle picks that point by itself).
    const struct
    {
        glm::vec2 by;
        bool selects;
    } cases[] = {
        {{7.0f, 5.0f}, false},   // 8.6 pixels
        {{8.0f, 6.0f}, false},   // exactly 10
        {{10.0f, 7.0f}, true},   // 12.2 pixels
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.by.x);
        for (auto& e : warp->Points.Entries) e.selected = false;
        Drag(p + glm::vec2(-4.0f, -3.0f), c.by);
        size_t selected = 0;
        for (const auto& e : warp->Points.Entries) selected += e.selected ? 1 : 0;
        EXPECT_EQ(selected, c.selects ? 1u : 0u);
    }
}

TEST_F(WarpAndBlendEditorTest, ATopBoundaryDraggedAQuarterOfTheHeightMovesByAQuarter)
{
    Enable(warp->SEnabled, *warp);
    Frame();
    undo->ClearHistory();
    Drag(OnScreen(warp->BlendHandle(1)), {0.0f, 25.0f});
    EXPECT_NEAR(warp->BlendPoints.Points[1].value, 0.25f, 1e-4f);
    EXPECT_NEAR(warp->Engine->Edges[1], 0.25f, 1e-4f);
    EXPECT_EQ(warp->Kind, WarpAndBlend::EditKind_Blend);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->BlendPoints.Points[1].value, 0.0f);

    // With warping off, the points neither show nor react; the handles still work.
    warp->WEnabled.Set(false);
    warp->OnPropertyChanged(WarpAndBlend::Prop_WEnabled);
    Frame();
    Drag(PointOnScreen(2), {-20.0f, -20.0f});
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f));
    Drag(OnScreen(warp->BlendHandle(2)), {-50.0f, 0.0f});
    EXPECT_NEAR(warp->BlendPoints.Points[2].value, 0.75f, 1e-4f);
}

TEST_F(WarpAndBlendEditorTest, AHeldArrowKeyNudgesOneOutputPixelPerStepAndUndoesAsOneStep)
{
    Click(PointOnScreen(3));  // bottom left
    ASSERT_EQ(warp->TargetIndex(), 3);
    Key(UiKey_Right, true);
    Frame();
    EXPECT_NEAR(warp->Engine->GetControlPoint(3).x, 1.0f / 200.0f, 1e-5f);
    // Held past the repeat delay: one more pixel per frame.
    clockMs += 600;
    Frame();
    Frame();
    const float moved = warp->Engine->GetControlPoint(3).x * 200.0f;
    EXPECT_NEAR(moved, std::round(moved), 1e-3f);
    EXPECT_GE(moved, 2.0f);
    Key(UiKey_Right, false);
    Frame();
    Frame();
    EXPECT_FALSE(warp->Nudging);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Engine->GetControlPoint(3), glm::vec2(0.0f, 1.0f));

    // Shift with an arrow walks the target through the grid: from the bottom left rightwards to
    // the bottom right, where one more step keeps it.
    Click(PointOnScreen(3));  // the target again: deselected
    Click(PointOnScreen(3));  // and the target once more
    ASSERT_EQ(warp->TargetIndex(), 3);
    Shift(true);
    Key(UiKey_Right, true);
    Frame();
    Key(UiKey_Right, false);
    Frame();
    EXPECT_EQ(warp->TargetIndex(), 2);
    Key(UiKey_Right, true);
    Frame();
    Key(UiKey_Right, false);
    Frame();
    Shift(false);
    Frame();
    EXPECT_EQ(warp->TargetIndex(), 2);
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f));
}

TEST_F(WarpAndBlendEditorTest, TheSetupButtonOfTheNodeBodyOpensTheEditor)
{
    node->window->open = false;
    ImVec2 setupMin, setupMax;
    auto frame = [&] {
        Run(node);
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("node body", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        node->DrawNodeUi();
        setupMin = ImGui::GetItemRectMin();
        setupMax = ImGui::GetItemRectMax();
        ImGui::End();
        if (node->IsEditorOpen()) node->DrawEditor();
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
    };
    frame();
    ASSERT_FALSE(node->IsEditorOpen());
    MouseTo({(setupMin.x + setupMax.x) * 0.5f, (setupMin.y + setupMax.y) * 0.5f});
    frame();
    Button(true);
    frame();
    Button(false);
    frame();
    EXPECT_TRUE(node->IsEditorOpen()) << "\"Setup\" opens the editor";
    frame();
    EXPECT_NE(ImGui::FindWindowByName(node->window->GetTitle().c_str()), nullptr);
}

TEST_F(WarpAndBlendEditorTest, ThePanelsResetButtonsAndSwitchesAreOneUndoStepEach)
{
    ImGuiID resetWarp = 0, resetBlend = 0, softEdge = 0, renderMesh = 0;
    auto panel = [&] {
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("panel");
        resetWarp = ImGui::GetID("Reset warp");
        resetBlend = ImGui::GetID("Reset blend");
        softEdge = ImGui::GetID("Enable##softedge");
        renderMesh = ImGui::GetID("Render mesh");
        warp->DrawSettingsPanel();
        ImGui::End();
        ImGui::Render();
    };
    auto press = [&](const ImGuiID& id) {
        panel();
        ImGui::ActivateItem(id);
        panel();
        panel();
    };
    warp->CommitSplits({2, 1});
    warp->Engine->SetControlPoint(0, {0.2f, 0.1f});
    undo->ClearHistory();

    press(resetWarp);
    EXPECT_EQ(warp->Splits.Value(), glm::ivec2(0));
    EXPECT_EQ(warp->Engine->GetControlPoint(0), glm::vec2(0.0f));
    EXPECT_EQ(undo->History().size(), 1u);

    press(renderMesh);
    EXPECT_TRUE(warp->Helpers.Value());
    EXPECT_TRUE(warp->Engine->ShowGrid);
    EXPECT_EQ(undo->History().size(), 2u);

    press(softEdge);
    ASSERT_TRUE(warp->SEnabled.Value());
    EXPECT_TRUE(warp->Engine->SoftEdge);
    EXPECT_EQ(undo->History().size(), 3u);
    warp->BlendPoints.Points[3].value = 0.6f;
    warp->BlendPoints.Commit();
    warp->Exponent.Set(7.0f);
    undo->ClearHistory();
    press(resetBlend);
    EXPECT_EQ(warp->BlendPoints.Values(), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(warp->Exponent.Value(), 2.0f);
    EXPECT_FLOAT_EQ(warp->Engine->GetBlendExponent(), 2.0f);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(warp->BlendPoints.Points[3].value, 0.6f);
    EXPECT_FLOAT_EQ(warp->Exponent.Value(), 7.0f);
}

TEST_F(WarpAndBlendEditorTest, ANewGridFromAPeerInTheMiddleOfADragEndsTheDragCleanly)
{
    const glm::vec2 from = PointOnScreen(2);
    MouseTo(from);
    Frame();
    Button(true);
    Frame();
    MouseTo(from + glm::vec2(-20.0f, -10.0f));
    Frame();
    ASSERT_TRUE(warp->Dragging);
    // A peer's live edit of the subdivision arrives.
    rapidjson::Document edit;
    edit.Parse(R"({"Prev": [0, 0], "Current": [1, 0]})");
    ASSERT_TRUE(warp->Splits.DeserializeChange(edit, false));
    EXPECT_EQ(warp->Points.Entries.size(), 6u);
    EXPECT_FALSE(warp->Dragging);
    EXPECT_FALSE(warp->HasTarget());
    MouseTo(from + glm::vec2(-30.0f, -20.0f));
    Frame();
    Button(false);
    Frame();
    Frame();
    // Nothing is left half-done: a click selects again, and no record names a point of the old
    // grid.
    Click(PointOnScreen(0));
    EXPECT_EQ(warp->TargetIndex(), 0);
    EXPECT_EQ(undo->History().size(), 0u);
}

// Shift and an arrow key step the edit target to the point one column or row over, in the
// grid's geometric places (the corners where they show, not where their indices sit), and keep
// it at a border; on a blend boundary they choose the boundary of that side.
TEST_F(WarpAndBlendEditorTest, ShiftArrowsStepTheTargetToTheNeighbouringPlaceOrBoundary)
{
    warp->CommitSplits({1, 1});  // 3 × 3: corners 0 (upper left), 2 (upper right), 6 (bottom right), 8 (bottom left)
    Frame();
    ASSERT_EQ(warp->Points.Entries.size(), 9u);
    Click(PointOnScreen(0));
    ASSERT_EQ(warp->TargetIndex(), 0);
    const struct
    {
        int key;
        int32_t index;
        WarpAndBlend::EditKind kind;
    } steps[] = {
        {UiKey_Right, 3, WarpAndBlend::EditKind_GridPoint},    // (0.5, 0)
        {UiKey_Down, 4, WarpAndBlend::EditKind_GridPoint},     // the centre
        {UiKey_Right, 7, WarpAndBlend::EditKind_GridPoint},    // (1, 0.5)
        {UiKey_Right, 7, WarpAndBlend::EditKind_GridPoint},    // the right border keeps it
        {UiKey_Up, 2, WarpAndBlend::EditKind_CornerPoint},     // upper right corner
        {UiKey_Down, 7, WarpAndBlend::EditKind_GridPoint},
        {UiKey_Down, 6, WarpAndBlend::EditKind_CornerPoint},   // bottom right corner
        {UiKey_Left, 5, WarpAndBlend::EditKind_GridPoint},     // (0.5, 1)
        {UiKey_Left, 8, WarpAndBlend::EditKind_CornerPoint},   // bottom left corner
        {UiKey_Up, 1, WarpAndBlend::EditKind_GridPoint},       // (0, 0.5)
    };
    MouseTo(OnScreen({0.3f, 0.3f}));
    Frame();
    for (const auto& s : steps)
    {
        Shift(true);
        Key(s.key, true);
        Frame();
        Key(s.key, false);
        Frame();
        Shift(false);
        Frame();
        EXPECT_EQ(warp->TargetIndex(), s.index) << "key " << s.key;
        EXPECT_EQ(warp->Kind, s.kind) << "key " << s.key;
        size_t selected = 0;
        for (const auto& e : warp->Points.Entries) selected += e.selected ? 1u : 0u;
        EXPECT_EQ(selected, 1u) << "key " << s.key;
    }
    // Without Shift an arrow nudges rather than steps.
    const glm::vec2 before = warp->Engine->GetControlPoint(1);
    Key(UiKey_Right, true);
    Frame();
    Key(UiKey_Right, false);
    Frame();
    EXPECT_EQ(warp->TargetIndex(), 1);
    EXPECT_GT(warp->Engine->GetControlPoint(1).x, before.x);

    // A blend boundary as the target: each arrow picks the boundary of its side (on the 2 × 2
    // grid, where no point lies under a boundary's handle).
    warp->CommitSplits({0, 0});
    Enable(warp->SEnabled, *warp);
    Frame();
    Click(OnScreen(warp->BlendHandle(0)));
    ASSERT_EQ(warp->Kind, WarpAndBlend::EditKind_Blend);
    MouseTo(OnScreen({0.3f, 0.3f}));
    Frame();
    const struct
    {
        int key;
        int32_t boundary;
    } sides[] = {{UiKey_Down, 3}, {UiKey_Right, 2}, {UiKey_Up, 1}, {UiKey_Left, 0}};
    for (const auto& s : sides)
    {
        Shift(true);
        Key(s.key, true);
        Frame();
        Key(s.key, false);
        Frame();
        Shift(false);
        Frame();
        EXPECT_TRUE(warp->TargetIsBlend) << "key " << s.key;
        EXPECT_EQ(warp->TargetEntry, s.boundary) << "key " << s.key;
    }
}

// Typed into the boundary's "Value" field (Ctrl+click turns the drag into a text field, which
// takes any number), a value outside 0..1 is held to the range: the field, the boundary drawn
// and the saved record name the same place, and a drag moves the boundary from there.
TEST_F(WarpAndBlendEditorTest, ABoundaryValueTypedOutsideZeroToOneIsHeldToTheRange)
{
    Enable(warp->SEnabled, *warp);
    Frame();
    // The picture is 200 x 100 pixels on the canvas: 20 across or 10 down is a tenth of it.
    const struct
    {
        int boundary;
        const char* typed;
        float kept;
        glm::vec2 drag;
        float dragged;
    } cases[] = {
        {0, "1.5", 1.0f, {-20.0f, 0.0f}, 0.9f},   // left
        {1, "-0.5", 0.0f, {0.0f, 10.0f}, 0.1f},   // top: already 0, stays there
        {2, "7", 1.0f, {-20.0f, 0.0f}, 0.9f},     // right
        {3, "1e39", 1.0f, {0.0f, -10.0f}, 0.9f},  // beyond a float: held at 1
        {1, "0.25", 0.25f, {0.0f, 10.0f}, 0.35f}, // inside the range: taken as typed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        warp->ResetBlend();
        Frame();
        undo->ClearHistory();
        Click(OnScreen(warp->BlendHandle(c.boundary)));
        ASSERT_EQ(warp->Kind, WarpAndBlend::EditKind_Blend);
        ASSERT_TRUE(TypeIntoManualEdit("Value", c.typed));
        const size_t k = static_cast<size_t>(c.boundary);
        EXPECT_NEAR(warp->BlendPoints.Points[k].value, c.kept, 1e-6f);
        EXPECT_NEAR(warp->Engine->Edges[c.boundary], c.kept, 1e-6f);

        rapidjson::Document saved;
        saved.Parse(vxtest::ObjectRecordText(*warp).c_str());
        ASSERT_TRUE(saved.IsObject() && saved.HasMember("SPoints"));
        EXPECT_NEAR(saved["SPoints"][static_cast<rapidjson::SizeType>(k)].GetDouble(), c.kept, 1e-6);

        // A drag from there follows the mouse from its first pixel.
        Drag(OnScreen(warp->BlendHandle(c.boundary)), c.drag);
        EXPECT_NEAR(warp->BlendPoints.Points[k].value, c.dragged, 1e-4f);
        EXPECT_NEAR(warp->Engine->Edges[c.boundary], c.dragged, 1e-4f);
    }
}

// A corner's "XY" typed in "Manual edit:" moves it there; a number beyond a float (an infinity
// once read) keeps the corner where it was, so the picture stays and the file keeps its place.
TEST_F(WarpAndBlendEditorTest, ACornerTypedBeyondAFloatKeepsItsPlace)
{
    Click(PointOnScreen(2));  // bottom right
    ASSERT_EQ(warp->TargetIndex(), 2);
    ASSERT_TRUE(TypeIntoManualEdit("XY", "0.8", 0));
    EXPECT_NEAR(warp->Engine->GetControlPoint(2).x, 0.8f, 1e-6f);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(TypeIntoManualEdit("XY", "1e39", 0));
    EXPECT_NEAR(warp->Engine->GetControlPoint(2).x, 0.8f, 1e-6f);
    EXPECT_EQ(warp->Engine->GetControlPoint(2).y, 1.0f);
    ASSERT_TRUE(TypeIntoManualEdit("XY", "-1e39", 1));
    EXPECT_EQ(warp->Engine->GetControlPoint(2).y, 1.0f);
    for (size_t i = 0; i < warp->Engine->GetNumControlPoints(); ++i)
    {
        const glm::vec2 p = warp->Engine->GetControlPoint(i);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << i;
    }
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Engine->GetControlPoint(2), glm::vec2(1.0f, 1.0f));
}

// A drag moves the selected points of the dragged point's class only: a corner dragged while
// a grid point is selected too leaves the grid point's own place in the quad, and a grid point
// dragged leaves the selected corner where it is.
TEST_F(WarpAndBlendEditorTest, ADragMovesOnlyTheSelectedPointsOfTheDraggedPointsClass)
{
    warp->CommitSplits({1, 1});  // 3 × 3
    Frame();
    undo->ClearHistory();
    size_t corner = SIZE_MAX, grid = SIZE_MAX;
    for (const auto& e : warp->Points.Entries)
    {
        const size_t index = static_cast<size_t>(e.index);
        if (warp->IsCorner(index) && corner == SIZE_MAX) corner = index;
        if (!warp->IsCorner(index) && grid == SIZE_MAX) grid = index;
    }
    ASSERT_NE(corner, SIZE_MAX);
    ASSERT_NE(grid, SIZE_MAX);
    struct Case
    {
        const char* what;
        size_t dragged, other;
    } cases[] = {{"corner dragged", corner, grid}, {"grid point dragged", grid, corner}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Click(OnScreen({0.5f, 0.5f}) + glm::vec2(7.0f, 9.0f));  // nothing selected
        Click(PointOnScreen(c.other));
        Shift(true);
        Click(PointOnScreen(c.dragged));
        Shift(false);
        const glm::vec2 draggedAt = warp->Engine->GetControlPoint(c.dragged);
        // A grid point is kept within the quad of the corners: its own (raw) place is what a
        // corner's drag must leave alone.
        const glm::vec2 otherAt = warp->Engine->GetControlPointRaw(c.other);
        Drag(PointOnScreen(c.dragged), {20.0f, 10.0f});
        EXPECT_NEAR(warp->Engine->GetControlPoint(c.dragged).x, draggedAt.x + 0.1f, 1e-4f);
        EXPECT_NEAR(warp->Engine->GetControlPoint(c.dragged).y, draggedAt.y + 0.1f, 1e-4f);
        EXPECT_EQ(warp->Engine->GetControlPointRaw(c.other), otherAt);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(warp->Engine->GetControlPoint(c.dragged), draggedAt);
    }
}
