// The content areas of a surface named in the Viewport, in real frames over a real stage: a
// video screen with two mapped areas, one showing a canvas, gets "A (Canvas 1)" and "B" at
// the areas' centres on it while its labels and its own switch are on; the switch is saved
// with the screen and older files without it leave it off.
#include "ViewportPanelTestKit.h"

#include "core/util/JsonWriter.h"
#include "panels/ViewportLabels.h"
#include "stage/StageObjectEditing.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VVideoScreen.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class ContentAreaLabelsTest : public paneltest::ViewportPanelTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewportPanelTest::SetUp());
        RegisterCanvasAndPrimitiveKinds();
        RegisterVideoScreenKind();
    }
    void TearDown() override
    {
        ViewportPanelTest::TearDown();
        UnregisterVideoScreenKind();
        UnregisterCanvasAndPrimitiveKinds();
    }

    // A flat 1920 x 1080 screen, turned and away from the origin, carrying two areas side by
    // side: the left half shows the canvas "Canvas 1", the right half shows nothing.
    VVideoScreen* ScreenWithTwoAreas()
    {
        canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
        canvas->Name.SetText("Canvas 1");
        root->AddActor(canvas);
        auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.5f, 0.25f, -1.0f), glm::ivec2(1920, 1080));
        screen->Name.SetText("Wall");
        screen->Size.SetSilently(glm::vec3(4.0f, 2.25f, 0.1f));
        screen->Rotation.SetSilently(glm::angleAxis(glm::radians(20.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        root->AddActor(screen);
        ContentSourceCollection& areas = *screen->ContentSources;
        OutputContentArea* shown = areas.CreateOutputArea(canvas->SourceEntry->DefaultArea, glm::vec2(0.0f), false);
        areas.AddArea(shown);
        areas.AddArea(CreateObjectWithNewId<OutputContentArea>(nullptr));
        areas.RelabelAreas();
        areas.Blocks[0]->UlDock.SetSilently(glm::ivec2(0, 0));
        areas.Blocks[0]->Resolution.SetSilently(glm::ivec2(960, 1080));
        areas.Blocks[1]->UlDock.SetSilently(glm::ivec2(960, 270));
        areas.Blocks[1]->Resolution.SetSilently(glm::ivec2(960, 540));
        root->UpdateTransforms();
        return screen;
    }
    // The labels one frame of overlays draws, by their texts.
    std::vector<ViewportLabelEntry> Overlays(bool showLabels, bool suppressed = false)
    {
        ImGui::NewFrame();
        std::vector<ViewportLabelEntry> labels =
            DrawObjectOverlays(ImGui::GetForegroundDrawList(), viewport, ImVec2(0, 0), showLabels, false, suppressed);
        ImGui::Render();
        return labels;
    }
    static std::vector<std::string> Texts(const std::vector<ViewportLabelEntry>& labels)
    {
        std::vector<std::string> texts;
        for (const ViewportLabelEntry& l : labels) texts.push_back(l.text);
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    static const ViewportLabelEntry* Find(const std::vector<ViewportLabelEntry>& labels, const std::string& text)
    {
        for (const ViewportLabelEntry& l : labels)
            if (l.text == text) return &l;
        return nullptr;
    }
    // Where a point of the screen's front face (unit space, z = 0) stands in the world.
    static glm::vec3 OnFront(VVideoScreen& screen, float x, float y)
    {
        return glm::vec3(screen.GetModelMatrix() * glm::vec4(x, y, 0.0f, 1.0f));
    }
    static std::string Written(ViewportActor& o)
    {
        std::string text;
        JsonWriter w(text);
        w.StartObject();
        WriteObjectIdentity(o, w);
        o.WriteJson(w);
        w.EndObject();
        return text;
    }

    VCanvas* canvas = nullptr;
};
}  // namespace

TEST_F(ContentAreaLabelsTest, AScreenShowingItsAreasNamesEachAtItsCentreWithItsSource)
{
    // The window sizes the stage viewport.
    Frame();
    Frame();
    VVideoScreen* screen = ScreenWithTwoAreas();
    ASSERT_TRUE(screen->CarriesContentAreas());
    EXPECT_FALSE(screen->ShowContentAreas.current) << "a new screen starts without its areas shown";
    screen->ShowContentAreas.SetSilently(true);

    const std::vector<ViewportLabelEntry> labels = Overlays(true);
    EXPECT_EQ(Texts(labels), (std::vector<std::string>{"A (Canvas 1)", "B", "Wall"}));
    // Each at the centre of its rectangle on the screen's face: the left half's centre, and
    // the middle of the right half (content y runs down, the face's y up).
    const ViewportLabelEntry* a = Find(labels, "A (Canvas 1)");
    const ViewportLabelEntry* b = Find(labels, "B");
    ASSERT_TRUE(a && b);
    const glm::vec3 expectedA = OnFront(*screen, -0.25f, 0.0f), expectedB = OnFront(*screen, 0.25f, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(a->position[i], expectedA[i], 1e-4f) << i;
        EXPECT_NEAR(b->position[i], expectedB[i], 1e-4f) << i;
    }
    EXPECT_EQ(a->objectId, screen->VXId());

    // A third, small area in the top-left corner: its label goes up and to the left with it.
    ContentSourceCollection& areas = *screen->ContentSources;
    areas.AddArea(areas.CreateOutputArea(canvas->SourceEntry->DefaultArea, glm::vec2(0.0f), false));
    areas.RelabelAreas();
    areas.Blocks[2]->UlDock.SetSilently(glm::ivec2(0, 0));
    areas.Blocks[2]->Resolution.SetSilently(glm::ivec2(192, 108));
    const std::vector<ViewportLabelEntry> withC = Overlays(true);  // kept: the entry points into it
    const ViewportLabelEntry* c = Find(withC, "C (Canvas 1)");
    ASSERT_NE(c, nullptr);
    const glm::vec3 expectedC = OnFront(*screen, -0.45f, 0.45f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c->position[i], expectedC[i], 1e-4f) << i;
}

TEST_F(ContentAreaLabelsTest, TheAreasAreNamedOnlyWithTheSwitchAndTheLabelsOn)
{
    Frame();
    Frame();
    VVideoScreen* screen = ScreenWithTwoAreas();
    struct Case
    {
        const char* what;
        bool areas, showLabels, ownLabel, suppressed, hidden;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"areas and labels", true, true, false, false, false, {"A (Canvas 1)", "B", "Wall"}},
        {"areas off", false, true, false, false, false, {"Wall"}},
        {"no labels", true, false, false, false, false, {}},
        {"the screen's own label", true, false, true, false, false, {"A (Canvas 1)", "B", "Wall"}},
        {"a point pick runs", true, true, false, true, false, {"Wall"}},
        {"the screen hidden", true, true, false, false, true, {}},
    };
    for (const Case& c : cases)
    {
        screen->ShowContentAreas.SetSilently(c.areas);
        screen->ShowLabel = c.ownLabel;
        screen->Hidden.SetSilently(c.hidden);
        EXPECT_EQ(Texts(Overlays(c.showLabels, c.suppressed)), c.expected) << c.what;
    }
}

// The switch is one undo step like the object's other flags, and it goes into the screen's
// entry of the project file and comes back from it; an entry written before it existed reads
// as off.
TEST_F(ContentAreaLabelsTest, TheSwitchIsUndoneSavedAndReadBack)
{
    VVideoScreen* screen = ScreenWithTwoAreas();
    // Undo records and live edits name the switch by its id: no other property of a screen
    // has it.
    EXPECT_EQ(std::count_if(screen->Properties.begin(), screen->Properties.end(),
                            [](const VXCallbackPropertyBase* p) { return p->PropertyId == PropId_ShowContentAreas; }),
              1);
    undo->ClearHistory();
    undo->BeginTransaction("");
    screen->ShowContentAreas.Set(true, PropFlag_Edit);
    undo->EndTransaction(true);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(screen->ShowContentAreas.current);
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(screen->ShowContentAreas.current);

    const std::string on = Written(*screen);
    EXPECT_NE(on.find("\"ShowContentAreas\": true"), std::string::npos) << on;
    screen->ShowContentAreas.SetSilently(false);
    const std::string off = Written(*screen);
    EXPECT_NE(off.find("\"ShowContentAreas\": false"), std::string::npos) << off;

    const struct
    {
        const char* what;
        std::string text;
        bool expected;
    } cases[] = {
        {"saved on", on, true},
        {"saved off", off, false},
        {"older file", R"({"VXId": 9001, "Type": 1, "Name": "Old wall", "Label": true})", false},
    };
    for (const auto& c : cases)
    {
        ClearStage();
        rapidjson::Document doc = Parse(c.text);
        ViewportActor* read = CreateStageObject(doc, false);
        ASSERT_NE(read, nullptr) << c.what;
        ASSERT_NE(dynamic_cast<VVideoScreen*>(read), nullptr) << c.what;
        EXPECT_EQ(read->ShowContentAreas.current, c.expected) << c.what;
    }
    // Objects that carry no areas write nothing of it.
    canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    EXPECT_EQ(Written(*canvas).find("ShowContentAreas"), std::string::npos);
}

// Past the 26th area the labels go on "AA", "AB", as the areas are named everywhere else.
TEST_F(ContentAreaLabelsTest, AreasPastZAreNamedWithTwoLetters)
{
    Frame();
    Frame();
    VVideoScreen* screen = ScreenWithTwoAreas();
    screen->ShowContentAreas.SetSilently(true);
    ContentSourceCollection& areas = *screen->ContentSources;
    while (areas.Blocks.size() < 27) areas.AddArea(CreateObjectWithNewId<OutputContentArea>(nullptr));
    areas.AddArea(areas.CreateOutputArea(canvas->SourceEntry->DefaultArea, glm::vec2(0.0f), false));
    areas.RelabelAreas();
    ASSERT_EQ(areas.Blocks.size(), 28u);
    const std::vector<std::string> texts = Texts(Overlays(true));
    for (const char* expected : {"A (Canvas 1)", "Z", "AA", "AB (Canvas 1)"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    for (const std::string& text : texts)
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char ch) { return ch != '[' && ch != '\\'; })) << text;
}
