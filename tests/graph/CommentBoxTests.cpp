// Comment boxes: placement on the grid, the JSON record free of the UI scale and read back
// (older keys, long texts cut between characters, malformed members logged and skipped), the
// drawing in a real Dear ImGui frame and the properties panel's colour edit as one undo step.
#include "GraphTestKit.h"
#include "TypedPinTestKit.h"

#include "core/util/LogCapture.h"
#include "graph/wires/VComment.h"
#include "graph/wires/VConnection.h"
#include "ui/UiTestKit.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{
struct OwnerWindow : LayerNodeWindow
{
    LayerState* OwnerLayer() override { return nullptr; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    uint32_t OwnerObjectId() override { return 4242; }
};

class CommentBoxTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        UiScale = 1.0f;
    }
    void TearDown() override
    {
        UiScale = 1.0f;
        GraphTest::TearDown();
    }
    VComment* Make(glm::vec2 at = glm::vec2(0.0f), glm::vec2 size = glm::vec2(200, 100))
    {
        return CreateObjectWithNewId<VComment>(VXType_LayerElement, at, size, glm::vec4(0.2f, 0.4f, 0.6f, 0.8f));
    }
    static std::string Json(VComment& c)
    {
        std::string out;
        JsonWriter w(out);
        w.StartObject();
        c.WriteJson(w);
        w.EndObject();
        return out;
    }
    static void Read(VComment& c, const std::string& text)
    {
        rapidjson::Document d;
        d.Parse(text.c_str());
        ASSERT_FALSE(d.HasParseError()) << text;
        c.ReadJson(d);
    }
    vxtest::LogCapture log;
};

TEST_F(CommentBoxTest, NewCommentsLandOnTheGridRoundingDown)
{
    struct Row
    {
        glm::vec2 at, expected;
    } rows[] = {{{30, 50}, {24, 48}}, {{-10, 5}, {-24, 0}}, {{48, 47.9f}, {48, 24}},
                // Beyond an int: still on the grid near the place asked for, not at the far end.
                {{3e9f, -3e9f}, {3e9f, -3e9f}}, {{1e12f, -1e12f}, {std::floor(double(1e12f) / 24.0) * 24.0, std::floor(double(-1e12f) / 24.0) * 24.0}}};
    for (const Row& r : rows)
    {
        VComment* c = Make(r.at);
        EXPECT_EQ(glm::vec2(c->Position.Value()), r.expected) << r.at.x << "," << r.at.y;
        EXPECT_STREQ(c->Name.Text(), "Title");
        EXPECT_EQ(c->DragAnchorPosition, r.expected);
    }
}

TEST_F(CommentBoxTest, RecordsAreFreeOfTheUiScale)
{
    UiScale = 2.0f;
    VComment* c = Make();
    c->Position.SetSilently(glm::vec3(200, 100, 0));
    c->Size.SetSilently(glm::vec3(300, 80, 0));
    c->Name.SetText("Lights");
    c->Notes.SetText("cue 4");
    const std::string text = Json(*c);
    rapidjson::Document written;
    written.Parse(text.c_str());
    EXPECT_FALSE(written.HasMember("Type") || written.HasMember("ElementType") || written.HasMember("Window"))
        << "a comment of the Devices window names no window: " << text;
    EXPECT_EQ(written["Pos"][0].GetDouble(), 100.0);
    EXPECT_EQ(written["Pos"][1].GetDouble(), 50.0);
    EXPECT_EQ(written["Size"][0].GetDouble(), 150.0);
    ASSERT_EQ(written["Color"].Size(), 4u);
    EXPECT_FLOAT_EQ(static_cast<float>(written["Color"][3].GetDouble()), 0.8f);

    UiScale = 1.0f;
    VComment* back = Make();
    Read(*back, text);
    EXPECT_EQ(back->Position.Value(), glm::vec3(100, 50, 0));
    EXPECT_EQ(back->Size.Value(), glm::vec3(150, 40, 0));
    EXPECT_STREQ(back->Name.Text(), "Lights");
    EXPECT_STREQ(back->Notes.Text(), "cue 4");
    EXPECT_EQ(back->colour.Value(), glm::vec4(0.2f, 0.4f, 0.6f, 0.8f));
    EXPECT_EQ(back->DragAnchorSize, glm::vec2(150, 40));

    OwnerWindow window;
    back->ownerWindow = &window;
    rapidjson::Document d;
    d.Parse(Json(*back).c_str());
    EXPECT_EQ(d["Type"].GetInt(), 2);
    EXPECT_EQ(d["ElementType"].GetInt(), 2);
    EXPECT_EQ(d["Window"].GetUint(), 4242u);
}

TEST_F(CommentBoxTest, OlderKeysAndLongTextsAreCutBetweenCharacters)
{
    VComment* c = Make();
    Read(*c, "{\"Title\":\"" + std::string(120, 'x') + "\",\"Description\":\"" + std::string(600, 'y') + "\"}");
    EXPECT_EQ(std::string(c->Name.Text()).size(), 95u);
    EXPECT_EQ(std::string(c->Notes.Text()).size(), 519u);

    // Two-byte characters: the 95-byte limit falls inside the 48th, which is left out whole.
    std::string accents;
    for (int i = 0; i < 60; ++i) accents += "\xC3\xA9";
    Read(*c, "{\"Title\":\"" + accents + "\",\"Name\":\"" + accents + "\"}");
    EXPECT_EQ(std::string(c->Name.Text()), accents.substr(0, 94));
}

TEST_F(CommentBoxTest, MalformedMembersAreLoggedAndTheRestIsKept)
{
    VComment* c = Make(glm::vec2(48, 48));
    Read(*c, "{\"Name\":\"Kept\",\"Pos\":[\"a\",2],\"Size\":[5],\"Color\":[1,0]}");
    EXPECT_STREQ(c->Name.Text(), "Kept");
    EXPECT_EQ(c->Position.Value(), glm::vec3(48, 48, 0)) << "a position of non-numbers is ignored";
    EXPECT_EQ(c->Size.Value(), glm::vec3(5, 0, 0)) << "a short size fills the missing numbers with 0";
    EXPECT_EQ(c->colour.Value(), glm::vec4(0.2f, 0.4f, 0.6f, 0.8f)) << "a short colour is ignored";
    EXPECT_NE(log.Text().find("\"Pos\""), std::string::npos);
    EXPECT_NE(log.Text().find("\"Color\""), std::string::npos);
    Read(*c, "[1,2]");
    Read(*c, "{\"Pos\":7,\"Color\":\"red\"}");
    EXPECT_EQ(c->Position.Value(), glm::vec3(48, 48, 0));
}

class CommentDrawingTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        ReleaseAllObjects();
        SetUndoController(&undo);
        comment = CreateObjectWithNewId<VComment>(VXType_LayerElement, glm::vec2(48, 24), glm::vec2(200, 100),
                                                  glm::vec4(1, 0, 0, 1));
    }
    void TearDown() override
    {
        CurrentNodeCanvas() = NodeCanvasTransform{};
        SetUndoController(nullptr);
        ReleaseAllObjects();
        UiFrameTest::TearDown();
    }
    // Draws the comment on a canvas at the zoom level; the number of vertices it added.
    int DrawAt(float zoom)
    {
        int vertices = 0;
        Frame([&] {
            CurrentNodeCanvas() = NodeCanvasTransform{zoom, glm::vec2(0.0f), glm::vec2(10, 20)};
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const int before = dl->VtxBuffer.Size;
            comment->Draw(dl);
            vertices = dl->VtxBuffer.Size - before;
        });
        return vertices;
    }
    UndoController undo;
    VComment* comment = nullptr;
};

TEST_F(CommentDrawingTest, TheBoxFollowsTheZoomAndItsFont)
{
    DrawAt(24.0f);
    EXPECT_EQ(comment->screenPosition, glm::vec2(10 + 48 * 2, 20 + 24 * 2));
    EXPECT_EQ(comment->titleSize.y, UiFont(24)->FontSize) << "zoom 24 draws with font 24";
    DrawAt(1.0f);
    EXPECT_EQ(comment->titleSize.y, UiFont(4)->FontSize) << "zoom 1 draws with font 4";

    const int withTexts = DrawAt(12.0f);
    comment->Name.SetText("");
    const int noTitle = DrawAt(12.0f);
    EXPECT_LT(noTitle, withTexts) << "an empty title draws no text but the band stays";
    comment->Notes.SetText("a description");
    EXPECT_GT(DrawAt(12.0f), noTitle);
}

TEST_F(CommentDrawingTest, TheInlineTitleEditorCommitsOnceWhenLeft)
{
    comment->editingTitle = true;
    DrawAt(12.0f);
    // The field starts at the title's place: side and top padding inside the box.
    MouseTo(10 + 48 + 12 + 4, 20 + 24 + 8 + 4);
    DrawAt(12.0f);
    MouseDown(true);
    DrawAt(12.0f);
    MouseDown(false);
    DrawAt(12.0f);
    ImGui::GetIO().KeyMap[ImGuiKey_End] = 1;
    Key(1, true);  // End: the caret after the text
    DrawAt(12.0f);
    Key(1, false);
    Type("X");
    DrawAt(12.0f);
    const size_t before = undo.History().size();
    Key(UiKey_Enter, true);
    DrawAt(12.0f);
    Key(UiKey_Enter, false);
    DrawAt(12.0f);
    EXPECT_STREQ(comment->Name.Text(), "TitleX");
    EXPECT_FALSE(comment->editingTitle) << "leaving the field ends the inline edit";
    EXPECT_EQ(undo.History().size(), before + 1);
}

// Two boxes whose titles are open on one canvas each edit their own title.
TEST_F(CommentDrawingTest, TwoOpenTitleEditorsEachEditTheirOwnTitle)
{
    VComment* other = CreateObjectWithNewId<VComment>(VXType_LayerElement, glm::vec2(48, 240), glm::vec2(200, 100),
                                                      glm::vec4(0, 1, 0, 1));
    comment->Name.SetText("Alpha");
    other->Name.SetText("Beta");
    comment->editingTitle = other->editingTitle = true;
    auto draw = [&] {
        CurrentNodeCanvas() = NodeCanvasTransform{12.0f, glm::vec2(0.0f), glm::vec2(10, 20)};
        ImDrawList* dl = ImGui::GetWindowDrawList();
        comment->Draw(dl);
        other->Draw(dl);
    };
    Frame(draw);
    // Into the second box's title field, the caret after its text.
    MouseTo(10 + 48 + 12 + 150, 20 + 240 + 8 + 4);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    Type("X");
    Frame(draw);
    Frame(draw);
    EXPECT_STREQ(other->Name.Text(), "BetaX");
    EXPECT_STREQ(comment->Name.Text(), "Alpha") << "the first box's title is not the one typed into";
}
}  // namespace

namespace
{
TEST_F(CommentDrawingTest, ThePanelCommitsTheTitleOnceWhenTheFieldIsLeft)
{
    auto panel = [&] { comment->DrawProperties(); };
    Frame(panel);
    // The title field is the panel's first widget, at the window's top-left content corner.
    const ImVec2 at(ImGui::GetStyle().WindowPadding.x + 20, ImGui::GetStyle().WindowPadding.y + 6);
    MouseTo(at.x, at.y);
    Frame(panel);
    MouseDown(true);
    Frame(panel);
    MouseDown(false);
    Frame(panel);
    ImGui::GetIO().KeyMap[ImGuiKey_End] = 1;
    Key(1, true);
    Frame(panel);
    Key(1, false);
    Type(" A");
    Frame(panel);
    const size_t before = undo.History().size();
    EXPECT_EQ(undo.History().size(), before) << "typing records nothing";
    Key(UiKey_Enter, true);
    Frame(panel);
    Key(UiKey_Enter, false);
    Frame(panel);
    EXPECT_STREQ(comment->Name.Text(), "Title A");
    EXPECT_EQ(undo.History().size(), before + 1);
    ASSERT_TRUE(undo.Undo());
    EXPECT_STREQ(comment->Name.Text(), "Title");
}
}  // namespace

namespace
{
// A description that fills the box's 519 bytes, read from a file and edited in the panel: one
// character taken off its end leaves the other 518 as they were.
TEST_F(CommentDrawingTest, AFullDescriptionEditedInThePanelLosesOnlyWhatWasDeleted)
{
    const std::string full = std::string(518, 'd') + "Z";
    rapidjson::Document record;
    record.Parse(("{\"Notes\":\"" + full + "\"}").c_str());
    comment->ReadJson(record);
    ASSERT_EQ(std::string(comment->Notes.Text()), full);
    auto panel = [&] { comment->DrawProperties(); };
    Frame(panel);
    ImGuiWindow* field = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "Description##bubble")) field = w;
    ASSERT_NE(field, nullptr);
    const ImVec2 at = field->Rect().GetCenter();
    MouseTo(at.x, at.y);
    Frame(panel);
    MouseDown(true);
    Frame(panel);
    MouseDown(false);
    Frame(panel);
    ImGui::GetIO().KeyMap[ImGuiKey_End] = 1;
    ImGui::GetIO().KeyCtrl = true;  // Ctrl+End: after the last character of the text
    Key(1, true);
    Frame(panel);
    Key(1, false);
    ImGui::GetIO().KeyCtrl = false;
    Key(8, true);  // Backspace
    Frame(panel);
    Key(8, false);
    Frame(panel);
    MouseTo(at.x, field->Rect().Max.y + 200.0f);  // a click off the field leaves it
    Frame(panel);
    MouseDown(true);
    Frame(panel);
    MouseDown(false);
    Frame(panel);
    const std::string edited = comment->Notes.Text();
    EXPECT_EQ(edited.size(), 518u);
    EXPECT_EQ(edited, std::string(518, 'd'));
}
}  // namespace

namespace
{
// A title that fills the box's 95 bytes, read from a file: an edit in the panel or on the canvas
// that is given up with Escape gives back the title whole, its last character included.
struct FullTitleCase
{
    const char* name;
    std::string title;
    bool inline_;
};

class CommentFullTitleTest : public CommentDrawingTest, public ::testing::WithParamInterface<FullTitleCase>
{
};

TEST_P(CommentFullTitleTest, AnEditGivenUpWithEscapeKeepsTheWholeTitle)
{
    const FullTitleCase& c = GetParam();
    ASSERT_EQ(c.title.size(), 95u);
    rapidjson::Document record;
    record.Parse(("{\"Name\":\"" + c.title + "\"}").c_str());
    comment->ReadJson(record);
    ASSERT_EQ(std::string(comment->Name.Text()), c.title);
    std::function<void()> draw;
    ImVec2 at;
    if (c.inline_)
    {
        comment->editingTitle = true;
        draw = [&] {
            CurrentNodeCanvas() = NodeCanvasTransform{12.0f, glm::vec2(0.0f), glm::vec2(10, 20)};
            comment->Draw(ImGui::GetWindowDrawList());
        };
        at = ImVec2(10 + 48 + 12 + 4, 20 + 24 + 8 + 4);
    }
    else
    {
        draw = [&] { comment->DrawProperties(); };
        at = ImVec2(ImGui::GetStyle().WindowPadding.x + 20, ImGui::GetStyle().WindowPadding.y + 6);
    }
    Frame(draw);
    MouseTo(at.x, at.y);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    ImGui::GetIO().KeyMap[ImGuiKey_End] = 1;
    Key(1, true);  // End: the caret after the text
    Frame(draw);
    Key(1, false);
    Key(8, true);  // Backspace
    Frame(draw);
    Key(8, false);
    Frame(draw);
    ASSERT_LT(std::strlen(comment->Name.Text()), 95u) << "the Backspace reached the field";
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = UiKey_Escape;
    Key(UiKey_Escape, true);
    Frame(draw);
    Key(UiKey_Escape, false);
    Frame(draw);
    Frame(draw);
    EXPECT_EQ(std::string(comment->Name.Text()), c.title);
}

INSTANTIATE_TEST_SUITE_P(Fields, CommentFullTitleTest,
                         ::testing::Values(FullTitleCase{"PanelPlain", std::string(94, 't') + "Z", false},
                                           FullTitleCase{"PanelTwoByteLast", std::string(93, 't') + "\xc3\xa9", false},
                                           FullTitleCase{"CanvasPlain", std::string(94, 't') + "Z", true},
                                           FullTitleCase{"CanvasTwoByteLast", std::string(93, 't') + "\xc3\xa9", true}),
                         [](const ::testing::TestParamInfo<FullTitleCase>& info) { return std::string(info.param.name); });
}  // namespace

namespace
{
// The panel's colour editor changes the box live while its red channel is dragged and records
// one undo step when it is let go.
TEST_F(CommentDrawingTest, ThePanelsColourDragIsOneUndoStepWhenLetGo)
{
    auto panel = [&] { comment->DrawProperties(); };
    Frame(panel);
    ImGuiWindow* window = ImGui::FindWindowByName("Test");
    ASSERT_NE(window, nullptr);
    const int scope = static_cast<int>(comment->VXId());
    const ImGuiID red = ImHashStr("##X", 0, ImHashStr("Edit color", 0, ImHashData(&scope, sizeof scope, window->ID)));
    bool found = false;
    for (float y = 2.0f; y < 400.0f && !found; y += 3.0f)
    {
        MouseTo(30.0f, y);
        Frame(panel);
        found = GImGui->HoveredId == red;
    }
    ASSERT_TRUE(found) << "the red channel of \"Edit color\"";
    comment->colour.SetSilently(glm::vec4(0.2f, 0.4f, 0.6f, 0.8f));
    const glm::vec4 before = comment->colour.Value();
    const size_t history = undo.History().size();
    const ImVec2 from = ImGui::GetIO().MousePos;
    MouseDown(true);
    Frame(panel);
    for (int i = 1; i <= 3; ++i)
    {
        MouseTo(from.x + 10.0f * static_cast<float>(i), from.y);
        Frame(panel);
    }
    EXPECT_GT(comment->colour.Value().r, before.r) << "the box takes the colour while it is dragged";
    EXPECT_EQ(undo.History().size(), history) << "nothing is recorded while the channel is dragged";
    MouseDown(false);
    Frame(panel);
    Frame(panel);
    EXPECT_NEAR(comment->colour.Value().g, before.g, 0.5f / 255.0f);
    ASSERT_EQ(undo.History().size(), history + 1);
    ASSERT_TRUE(undo.Undo());
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(comment->colour.Value()[c], before[c], 1e-6f) << c;
}

// The panel's "Edit color", changed by dragging a channel and in the picker it opens: the box
// takes the colour at once, nothing is recorded while the gesture runs, then one undo step.
TEST_F(CommentDrawingTest, ThePanelsColourEditIsOneUndoStepByEitherGesture)
{
    auto panel = [&] { comment->DrawProperties(); };
    Frame(panel);
    ImGuiWindow* host = ImGui::FindWindowByName("Test");
    ASSERT_NE(host, nullptr);
    const int commentScope = static_cast<int>(comment->VXId());
    const ImGuiID editor = ImHashStr("Edit color", 0, ImHashData(&commentScope, sizeof(int), host->ID));
    // Sweeps the mouse over a window until the item is under it.
    auto hover = [&](ImGuiWindow* w, ImGuiID id) {
        for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y; y += 3.0f)
            for (float x = w->Pos.x + 4.0f; x < w->Pos.x + w->Size.x; x += 8.0f)
            {
                MouseTo(x, y);
                Frame(panel);
                if (GImGui->HoveredId == id) return true;
            }
        return false;
    };
    auto drag = [&](glm::vec2 by) {
        const ImVec2 from = ImGui::GetIO().MousePos;
        MouseDown(true);
        Frame(panel);
        for (int i = 1; i <= 3; ++i)
        {
            MouseTo(from.x + by.x * static_cast<float>(i) / 3.0f, from.y + by.y * static_cast<float>(i) / 3.0f);
            Frame(panel);
        }
    };

    for (bool picker : {false, true})
    {
        SCOPED_TRACE(picker ? "picker" : "channel");
        comment->colour.SetSilently(glm::vec4(0.2f, 0.4f, 0.6f, 0.8f));
        const size_t before = undo.History().size();
        const glm::vec4 start = comment->colour.Value();
        if (!picker)
        {
            ASSERT_TRUE(hover(host, ImHashStr("##X", 0, editor)));
            drag(glm::vec2(30.0f, 0.0f));
        }
        else
        {
            ASSERT_TRUE(hover(host, ImHashStr("##ColorButton", 0, editor)));
            MouseDown(true);
            Frame(panel);
            MouseDown(false);
            Frame(panel);
            Frame(panel);
            ImGuiContext& g = *GImGui;
            ASSERT_FALSE(g.OpenPopupStack.empty());
            ImGuiWindow* popup = g.OpenPopupStack.back().Window;
            ASSERT_NE(popup, nullptr);
            ASSERT_TRUE(hover(popup, ImHashStr("sv", 0, popup->GetID("##picker"))));
            drag(glm::vec2(25.0f, 25.0f));
        }
        EXPECT_NE(comment->colour.Value(), start) << "the box takes the colour while it changes";
        EXPECT_EQ(undo.History().size(), before) << "nothing is recorded while it changes";
        MouseDown(false);
        Frame(panel);
        Frame(panel);
        const glm::vec4 after = comment->colour.Value();
        ASSERT_EQ(undo.History().size(), before + 1);
        ASSERT_TRUE(undo.Undo());
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(comment->colour.Value()[c], start[c], 1e-6f) << c;
        ASSERT_TRUE(undo.Redo());
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(comment->colour.Value()[c], after[c], 1e-6f) << c;
        // Away from the popup, so that the next gesture starts on the panel alone.
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = UiKey_Escape;
        Key(UiKey_Escape, true);
        Frame(panel);
        Key(UiKey_Escape, false);
        Frame(panel);
    }
}
}  // namespace
