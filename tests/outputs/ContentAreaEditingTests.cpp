// An area's inspector fields driven through real Dear ImGui frames, and an output area's layout
// through the area-editor seam.
#include "stage/outputs/ContentArea.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>

namespace
{
// Each test gets its own controller and an empty object list, so ids, history and objects do not
// carry over from one test to the next.
class AreaFieldsTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
    }
    void TearDown() override
    {
        // Objects go while the controller is still installed. The global pointer is then cleared,
        // because the controller itself dies with the fixture after this method returns.
        ReleaseAllObjects();
        SetUndoController(nullptr);
        UiFrameTest::TearDown();
    }
    // An area of 640 x 360 in an output of 1280 x 720.
    OutputContentArea* MakeArea()
    {
        auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
        // The silent set leaves no undo step, so a test's history counts only the edits made
        // through the menus or fields.
        area->Resolution.SetSilently({640, 360});
        area->OwnerResolution = {1280.0f, 720.0f};
        return area;
    }
    // One frame of the area's transform menu.
    void MenuFrame(OutputContentArea* area)
    {
        Frame([area] { area->DrawTransformMenu(); });
    }
    // A click at `at`, over the frames of the area's transform menu that move, press and release.
    void ClickInMenu(OutputContentArea* area, ImVec2 at)
    {
        // Dear ImGui sees input frame by frame. The move gets a frame of its own so that the item
        // is hovered before the press, and press and release fall in separate frames to count as a
        // click.
        MouseTo(at.x, at.y);
        MenuFrame(area);
        MouseDown(true);
        MenuFrame(area);
        MouseDown(false);
        MenuFrame(area);
    }
    std::unique_ptr<UndoController> undo;
};

TEST_F(AreaFieldsTest, TheWidthStepperEditsLiveAndCommitsOnce)
{
    auto* area = MakeArea();
    float h = 0.0f, rowStep = 0.0f, top = 0.0f, left = 0.0f;
    // The lambda stores the row positions it measures in the locals above, so one frame must run
    // before the mouse target can be worked out.
    auto draw = [&] {
        // Where the rows are, as this frame lays them out.
        h = ImGui::GetFrameHeight();
        rowStep = h + ImGui::GetStyle().ItemSpacing.y;
        top = ImGui::GetCursorScreenPos().y;
        left = ImGui::GetCursorScreenPos().x;
        // The fixed width places the "+" button: it is a square of side h at the right end, so its
        // centre lies at left + 200 - h / 2.
        ImGui::PushItemWidth(200);
        area->DrawGeometryFields();

        ImGui::PopItemWidth();
    };
    Frame(draw);
    // The third row, "Width"; "+" is the last button of the 200-pixel item.
    MouseTo(left + 200.0f - h * 0.5f, top + 2.0f * rowStep + h * 0.5f);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    Frame(draw);
    EXPECT_EQ(area->Resolution.Value(), glm::ivec2(641, 360));
    // The cached corner is a fraction of the owner's width: 641 / 1280, where the old width gave
    // 0.5. The edit therefore reached the cache as well as the field.
    EXPECT_FLOAT_EQ(area->CornerCache[1].x, 641.0f / 1280.0f);
    // A single undo must bring back 640, so the whole press and release counts as one step.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(area->Resolution.Value(), glm::ivec2(640, 360));
}

TEST_F(AreaFieldsTest, TheRotateMenuTurnsTheAreaInOneStep)
{
    auto* area = MakeArea();
    MenuFrame(area);
    const float h = ImGui::GetFrameHeight();
    const ImGuiStyle& style = ImGui::GetStyle();
    // This aims at the first row: a little right of the window padding, and half a font size down
    // to hit the middle of the text.
    ClickInMenu(area, ImVec2(style.WindowPadding.x + 10.0f, style.WindowPadding.y + ImGui::GetFontSize() * 0.5f));
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
    ASSERT_NE(menu, nullptr);
    // Dear ImGui keeps a window findable by name after it closes, so finding it does not prove
    // that the menu is open. Active does.
    ASSERT_TRUE(menu->Active);
    // "Clockwise (+90 deg)" is the menu's first item.
    ClickInMenu(area,
                ImVec2(menu->Pos.x + menu->WindowPadding.x + 10.0f, menu->Pos.y + menu->WindowPadding.y + h * 0.25f));
    EXPECT_EQ(area->Rot.Value(), 90.0f);
    // A quarter turn swaps the sides, 640 x 360 to 360 x 640.
    EXPECT_EQ(area->Resolution.Value(), glm::ivec2(360, 640));
    EXPECT_TRUE(area->RefreshTexture);
    EXPECT_FALSE(area->CornerCacheStale);
    // Rotation and resolution both changed, yet they share one history entry, and the single undo
    // below restores both.
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(area->Rot.Value(), 0.0f);
    EXPECT_EQ(area->Resolution.Value(), glm::ivec2(640, 360));
}

TEST_F(AreaFieldsTest, TheFlipMenuMirrorsTheAreaInOneStep)
{
    auto* area = MakeArea();
    MenuFrame(area);
    const float h = ImGui::GetFrameHeight();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Rows of the outer menu are one text line plus spacing apart, which is the offset from
    // "Rotate" to "Flip".
    const float row = ImGui::GetTextLineHeightWithSpacing();
    // "Flip" is the row below "Rotate".
    ClickInMenu(area, ImVec2(style.WindowPadding.x + 10.0f, style.WindowPadding.y + row + ImGui::GetFontSize() * 0.5f));
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->Active);
    const ImVec2 box(menu->Pos.x + menu->WindowPadding.x + h * 0.5f, menu->Pos.y + menu->WindowPadding.y + h * 0.5f);
    // Cleared first, so that the check after the click can only pass if the flip itself set it.
    area->RefreshTexture = false;
    // "Horizontally", then "Vertically" one row further down.
    ClickInMenu(area, box);
    EXPECT_TRUE(area->FlipH.Value());
    EXPECT_FALSE(area->FlipV.Value());
    EXPECT_TRUE(area->RefreshTexture);
    EXPECT_EQ(undo->History().size(), 1u);
    // The popup is still open after the first click, so the same position serves again, moved down
    // by one frame height plus spacing.
    ClickInMenu(area, ImVec2(box.x, box.y + h + style.ItemSpacing.y));
    EXPECT_TRUE(area->FlipV.Value());
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(area->FlipH.Value());
    EXPECT_FALSE(area->FlipV.Value());
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(area->FlipH.Value());
}

// A layout object standing in for the area editor, which comes with its own window.
class TestLayout : public VXObject
{
public:
    TestLayout(uint32_t id) : VXObject(id, VXType_ContentAreaWindowWrapper) {}
    // Only the layout's own member is written here. The id and type that precede it in the saved
    // text are not this method's work.
    void WriteJson(JsonWriter& w) override
    {
        w.Key("Nodes");
        w.Int(nodes);
    }
    int nodes = 1;
    NodeTextureRef output;
    bool opened = false;
};

class AreaLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        ContentAreaHooks& hooks = GetContentAreaHooks();
        // The layout must take the id it is given, so that a reloaded one keeps its identity. With
        // null JSON, or a "Nodes" that is absent or no integer, nodes stays at 1.
        hooks.createLayout = [](ContentArea&, uint32_t id, const JsonValue* json) -> VXObject* {
            auto* layout = CreateObject<TestLayout>(id);
            if (json)
                if (const JsonValue* n = FindJsonMember("Nodes", *json); n && n->IsInt()) layout->nodes = n->GetInt();
            return layout;
        };
        // The unchecked casts hold because createLayout above makes nothing but TestLayout
        // objects.
        hooks.layoutOutput = [](VXObject& layout) { return static_cast<TestLayout&>(layout).output; };
        hooks.openLayout = [](VXObject& layout) { static_cast<TestLayout&>(layout).opened = true; };
    }
    void TearDown() override
    {
        // The hooks are shared state outside the fixture, so they are reset to empty or later
        // tests would still build TestLayout objects.
        GetContentAreaHooks() = ContentAreaHooks{};
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
    std::unique_ptr<UndoController> undo;
};

TEST_F(AreaLayoutTest, TheLayoutDecidesWhatTheAreaShows)
{
    auto* input = CreateObjectWithNewId<InputContentArea>(nullptr, false);
    input->Picture = GlFboRef();  // no picture yet
    auto* area = CreateObjectWithNewId<OutputContentArea>(input);
    area->CreateLayout();
    ASSERT_TRUE(area->HasLayout());
    auto* layout = static_cast<TestLayout*>(area->Layout);
    EXPECT_EQ(area->GetTexture(), nullptr);  // the layout produced nothing this frame

    layout->output = NodeTexture::Wrap(7, 4, 4, 0x8058);
    EXPECT_EQ(area->GetTexture(), layout->output);
    // The layout still exists and still has its output. Switching it off makes the area fall back
    // to its input, whose picture is null.
    area->UseLayout.SetSilently(false);
    EXPECT_EQ(area->GetTexture(), nullptr);  // the input area's picture: none yet

    // Creating the layout was one undoable step.
    const uint32_t layoutId = layout->VXId();
    EXPECT_EQ(undo->History().size(), 1u);
    area->OpenLayout();
    EXPECT_TRUE(layout->opened);
    area->DeleteLayout();
    EXPECT_FALSE(area->HasLayout());
    // The lookup uses the id saved earlier, since the layout pointer must not be used once the
    // layout is deleted.
    EXPECT_EQ(FindObjectById(layoutId), nullptr);
}

TEST_F(AreaLayoutTest, TheLayoutTravelsWithTheAreaJson)
{
    auto* input = CreateObjectWithNewId<InputContentArea>(nullptr, false);
    auto* area = CreateObjectWithNewId<OutputContentArea>(input);
    area->CreateLayout();
    // Five differs from the default of 1, so finding it after the reload proves that it came from
    // the JSON.
    static_cast<TestLayout*>(area->Layout)->nodes = 5;
    std::string text;
    JsonWriter w(text);
    // The caller opens the object and writes the identity first; the area's WriteJson adds members
    // to the object already open.
    w.StartObject();
    WriteObjectIdentity(*area, w);
    area->WriteJson(w);
    w.EndObject();
    const std::string layoutId = std::to_string(area->Layout->VXId());
    // The match is on exact text, so a change in member order or spacing in the writer's output
    // fails here too.
    EXPECT_NE(text.find("\"AreaEditor\": {\"VXId\": " + layoutId + ",\"VXType\": 37,\"Nodes\": 5}"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Input.VXId\": " + std::to_string(input->VXId())), std::string::npos);

    rapidjson::Document doc;
    doc.Parse(text.c_str());
    // The old area goes before the reload, which brings back objects under the same ids.
    RemoveObject(area);
    OutputContentArea* again = OutputContentArea::FromJsonRef(doc, input);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->HasLayout());
    EXPECT_EQ(std::to_string(again->Layout->VXId()), layoutId);
    EXPECT_EQ(static_cast<TestLayout*>(again->Layout)->nodes, 5);

    // An "AreaEditor" that is no object or holds no id gives no layout.
    for (const char* bad : {R"({"VXId": 9, "AreaEditor": 3})", R"({"VXId": 10, "AreaEditor": {"Nodes": 2}})"})
    {
        // The first case has a number where an object belongs, the second an object without
        // "VXId". Both must still yield an area, just one without a layout.
        rapidjson::Document d;
        d.Parse(bad);
        OutputContentArea* plain = OutputContentArea::FromJsonRef(d, input);
        ASSERT_NE(plain, nullptr);
        EXPECT_FALSE(plain->HasLayout()) << bad;
    }
}
}  // namespace
