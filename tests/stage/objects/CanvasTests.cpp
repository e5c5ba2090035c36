#include "stage/objects/ObjectsTestKit.h"

#include "core/object/LiveEdits.h"
#include "stage/outputs/ContentSource.h"
#include "ui/HeadlessImGui.h"
#include "ui/KeyboardState.h"
#include "ui/PanelTestKit.h"
#include "ui/ScopedFlags.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>

#include <functional>
#include <string>

using namespace objectstest;

class CanvasTest : public ObjectsTest
{
protected:
    VCanvas* AddCanvas(glm::ivec2 resolution)
    {
        VCanvas* c = CreateObjectWithNewId<VCanvas>(resolution);
        EXPECT_TRUE(AddStageObject(c));
        return c;
    }
    // What a frame does to a canvas: the frame start, the draws, then its frame step.
    static void Frame(VCanvas& c, const std::vector<NodeTextureRef>& draws)
    {
        c.FrameRenderCount = 0;
        c.ResetFrameContent();
        for (const NodeTextureRef& t : draws) c.RenderTextureToContent(t);
        c.UpdateFrame();
    }
    static std::array<int, 4> PixelAt(VCanvas& c, int x, int y)
    {
        glFinish();
        return vxtest::ReadFbo8(*c.CurrentFramebuffer()).AtTop(x, y);
    }
};

TEST_F(CanvasTest, ANewCanvasIsAFlatContentSourceAtItsResolution)
{
    VCanvas* c = AddCanvas({64, 32});
    EXPECT_EQ(c->Type, ViewportActorType_Canvas);
    EXPECT_EQ(c->DragKind, ViewportActor::kDragKindCanvas);
    EXPECT_EQ(c->CapabilityFlags, 0x1C);
    EXPECT_EQ(c->Position.current, glm::vec3(0.0f));
    EXPECT_EQ(c->Size.current, glm::vec3(0.0f));
    EXPECT_EQ(c->GetResolution(), glm::ivec2(64, 32));
    ASSERT_NE(c->CurrentFramebuffer(), nullptr);
    EXPECT_EQ(c->CurrentFramebuffer()->GetWidth(), 64);
    ASSERT_NE(c->SourceEntry, nullptr);
    EXPECT_EQ(c->SourceEntry->HashText().size(), 16u);
    EXPECT_NE(c->SourceEntry->DefaultArea, nullptr);
    EXPECT_NE(c->OverrideFrame, nullptr);
    EXPECT_EQ(UpwardCast<VCanvas>::fn(c), c);
    ASSERT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_TRUE(root->ActorCollection.Empty());
}

TEST_F(CanvasTest, TwoDrawsInAFrameCompositeAndTheNextFrameStartsAgain)
{
    VCanvas* c = AddCanvas({32, 32});
    const NodeTextureRef red = SolidTexture(32, 32, {1, 0, 0, 1});
    const NodeTextureRef green = SolidTexture(8, 8, {0, 1, 0, 1});
    Frame(*c, {red, green});
    EXPECT_EQ(c->ContentState, ContentState_Nodes);
    EXPECT_EQ(c->FrameRenderCount, 2);
    EXPECT_EQ(PixelAt(*c, 2, 2), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(*c, 20, 20), (std::array<int, 4>{255, 0, 0, 255}));

    // The next frame draws the small one alone: the rest is transparent again.
    Frame(*c, {green});
    EXPECT_EQ(PixelAt(*c, 2, 2), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(*c, 20, 20), (std::array<int, 4>{0, 0, 0, 0}));

    // Nothing drawn: opaque black and no content state.
    Frame(*c, {});
    EXPECT_EQ(c->ContentState, ContentState_None);
    EXPECT_EQ(PixelAt(*c, 2, 2), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(CanvasTest, ADisabledCanvasIsBlackAndIgnoresDrawsUntilEnabled)
{
    VCanvas* c = AddCanvas({16, 16});
    const NodeTextureRef red = SolidTexture(16, 16, {1, 0, 0, 1});
    c->Disabled.Set(true);
    Frame(*c, {red});
    EXPECT_EQ(c->FrameRenderCount, 0);
    EXPECT_TRUE(c->ClearedWhileDisabled);
    EXPECT_EQ(PixelAt(*c, 4, 4), (std::array<int, 4>{0, 0, 0, 255}));
    // Framebuffers made again while it is disabled (a new resolution) are black as well.
    c->Resolution.Set({24, 24});
    Frame(*c, {red});
    ASSERT_EQ(c->CurrentFramebuffer()->GetWidth(), 24);
    EXPECT_EQ(PixelAt(*c, 4, 4), (std::array<int, 4>{0, 0, 0, 255}));
    c->Disabled.Set(false);
    Frame(*c, {red});
    EXPECT_FALSE(c->ClearedWhileDisabled);
    EXPECT_EQ(PixelAt(*c, 4, 4), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(CanvasTest, TheEditColourOverrideFillsTheCanvasAndFollowsTheColour)
{
    VCanvas* c = AddCanvas({16, 16});
    c->Color.SetSilently({0.0f, 0.0f, 1.0f});
    c->Override.Set(ContentOverride_EditColor);
    Frame(*c, {SolidTexture(16, 16, {1, 0, 0, 1})});
    EXPECT_EQ(c->ContentState, ContentState_Override);
    EXPECT_EQ(c->FrameRenderCount, 0);
    EXPECT_EQ(PixelAt(*c, 8, 8), (std::array<int, 4>{0, 0, 255, 255}));
    c->Color.Set({1.0f, 1.0f, 0.0f});
    Frame(*c, {});
    EXPECT_EQ(PixelAt(*c, 8, 8), (std::array<int, 4>{255, 255, 0, 255}));
}

TEST_F(CanvasTest, AResolutionTheFramebuffersCannotTakeIsRefused)
{
    VCanvas* c = AddCanvas({40, 20});
    // An edit takes effect at the canvas's frame step; an undo or redo at once.
    undo->BeginTransaction("Resolution");
    c->Resolution.Set({80, 30});
    undo->EndTransaction(true);
    c->UpdateFrame();
    EXPECT_EQ(c->CurrentFramebuffer()->GetWidth(), 80);
    EXPECT_EQ(c->CurrentFramebuffer()->GetHeight(), 30);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(c->CurrentFramebuffer()->GetWidth(), 40);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(c->CurrentFramebuffer()->GetWidth(), 80);

    c->Resolution.Set({0, 30});
    c->UpdateFrame();
    EXPECT_EQ(c->GetResolution(), glm::ivec2(80, 30));
    EXPECT_EQ(c->CurrentFramebuffer()->GetWidth(), 80);
}

// A canvas made at a size the GPU cannot take (a project from a machine that allows larger
// targets) still draws, into the stand-in framebuffers.
TEST_F(CanvasTest, ACanvasMadeAtASizeTheGpuRefusesStillDraws)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    VCanvas* c = AddCanvas({largest + 1, 32});
    ASSERT_NE(c->CurrentFramebuffer(), nullptr);
    // Drawn at the stand-in's scale: 64 canvas pixels are a few of the stand-in's.
    Frame(*c, {SolidTexture(64, 64, {1, 0, 0, 1})});
    EXPECT_EQ(c->ContentState, ContentState_Nodes);
    EXPECT_EQ(c->FrameRenderCount, 1);
    EXPECT_EQ(PixelAt(*c, 2, 2), (std::array<int, 4>{255, 0, 0, 255}));
}

// On a machine that keeps the canvas at half its size the resolution stays the canvas's own:
// a size that arrives by undo, redo or a peer sizes the framebuffers for this machine at once
// (never at full size first), and a size they cannot take, from a peer or a file, leaves the
// canvas at the resolution it had, not at its framebuffers' halved size.
TEST_F(CanvasTest, OnAMachineThatDownsamplesItTheCanvasKeepsItsOwnResolution)
{
    DownsamplingMachine machine;
    VCanvas* c = AddCanvas({1920, 1080});
    DownsamplingMachine::ShowElsewhere(*c);
    auto framebuffers = [c] {
        const GlFboRef fbo = c->CurrentFramebuffer();
        return fbo ? glm::ivec2(fbo->GetWidth(), fbo->GetHeight()) : glm::ivec2(0);
    };
    Frame(*c, {});
    ASSERT_EQ(framebuffers(), glm::ivec2(960, 540));

    undo->BeginTransaction("Resolution");
    c->Resolution.Set({1280, 720});
    undo->EndTransaction(true);
    Frame(*c, {});
    ASSERT_EQ(framebuffers(), glm::ivec2(640, 360));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(c->GetResolution(), glm::ivec2(1920, 1080));
    EXPECT_EQ(framebuffers(), glm::ivec2(960, 540)) << "undone: sized for this machine at once";
    ASSERT_TRUE(Redo());
    EXPECT_EQ(c->GetResolution(), glm::ivec2(1280, 720));
    EXPECT_EQ(framebuffers(), glm::ivec2(640, 360)) << "redone: sized for this machine at once";
    Frame(*c, {});

    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    const std::string beyond = "[" + std::to_string(most * 4) + ", 720]";
    struct Case
    {
        const char* how;
        std::function<void()> arrive;
    };
    const Case cases[] = {
        {"a peer's 0 x 0", [&] { ApplyLiveEditsMessage(LiveEditMessage(*c, 100, "[1280, 720]", "[0, 0]")); }},
        {"a peer's 1280 x 0", [&] { ApplyLiveEditsMessage(LiveEditMessage(*c, 100, "[1280, 720]", "[1280, 0]")); }},
        {"a peer's size beyond the GPU's", [&] { ApplyLiveEditsMessage(LiveEditMessage(*c, 100, "[1280, 720]", beyond)); }},
        {"a file's 0 x 0", [&] { c->ReadDataJson(Parse(R"({"Res": [0, 0]})")); }},
    };
    for (const Case& refused : cases)
    {
        refused.arrive();
        EXPECT_EQ(c->GetResolution(), glm::ivec2(1280, 720)) << refused.how;
        Frame(*c, {});
        EXPECT_EQ(c->GetResolution(), glm::ivec2(1280, 720)) << refused.how;
        EXPECT_EQ(framebuffers(), glm::ivec2(640, 360)) << refused.how;
    }
}

TEST_F(CanvasTest, ItsJsonGivesBackTheSameBytesWithItsAreasAndKey)
{
    VCanvas* c = AddCanvas({320, 180});
    c->Name.SetText("Main");
    c->Color.SetSilently({0.5f, 0.25f, 0.75f});
    c->SourceEntry->AddAreaAt({10, 20}, {100, 50});
    const std::string hash = c->SourceEntry->HashText();
    const uint32_t id = c->VXId(), areaId = c->SourceEntry->DefaultArea->VXId();
    const std::string first = Write(*c);
    rapidjson::Document d = Parse(first);
    ASSERT_TRUE(d.HasMember("Data"));
    EXPECT_EQ(d["Data"]["Res"][0].GetInt(), 320);
    EXPECT_EQ(d["Data"]["Hash"].GetString(), hash);

    ClearStage();
    ViewportActor* made = Make(first);
    ASSERT_NE(made, nullptr);
    VCanvas* back = AsCanvas(made);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(back->GetResolution(), glm::ivec2(320, 180));
    EXPECT_EQ(back->CurrentFramebuffer()->GetWidth(), 320);
    EXPECT_EQ(back->SourceEntry->HashText(), hash);
    EXPECT_EQ(back->SourceEntry->DefaultArea->VXId(), areaId);
    ASSERT_EQ(back->SourceEntry->Areas.size(), 1u);
    EXPECT_EQ(Write(*back), first);
}

TEST_F(CanvasTest, AFileWithoutDataOrWithAnUnusableResolutionIsHandled)
{
    EXPECT_EQ(Make(R"({"VXId": 700, "Type": 0, "Name": "No data"})"), nullptr);
    EXPECT_EQ(Make(R"({"VXId": 701, "Type": 0, "Data": 5})"), nullptr);
    EXPECT_EQ(FindObjectById(700), nullptr);
    VCanvas* c = AsCanvas(Make(R"({"VXId": 702, "Type": 0, "Data": {"Res": [0, -5]}})"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetResolution(), VCanvas::kDefaultResolution);
    VCanvas* older = AsCanvas(Make(R"({"VXId": 703, "Type": 0, "Data": {"Res": [64, 64], "Areas.Default": "Canvas 1"}})"));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->SourceEntry->DefaultArea->IdText, "Canvas 1");
    RemoveObject(c);
    RemoveObject(older);
}

TEST_F(CanvasTest, AddingIsOneUndoStepAndRemovalTakesItsAreasWithIt)
{
    undo->BeginTransaction("Add canvas");
    VCanvas* c = AddCanvas({64, 64});
    c->Name.SetText("Stage left");
    const uint32_t id = c->VXId();
    const uint32_t areaId = c->SourceEntry->DefaultArea->VXId();
    undo->EndTransaction(true);
    ASSERT_EQ(root->CanvasCollection.Size(), 1u);

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(root->CanvasCollection.Empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(FindObjectById(areaId), nullptr);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(root->CanvasCollection.Size(), 1u);
    VCanvas* back = AsCanvas(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetResolution(), glm::ivec2(64, 64));
    EXPECT_EQ(back->SourceEntry->DefaultArea->VXId(), areaId);
}

TEST_F(CanvasTest, ACanvasReadAboveTheIdCounterKeepsItsIdToItselfAndItsAreaRoundTrips)
{
    // The canvas's stored id is the next one the counter would hand out: the default content
    // area its constructor makes must not take that id as well.
    ResetObjectIdCounter();
    for (const char* name : {"Null 1", "Null 2", "Null 3"}) Add(9, glm::vec3(0.0f), name);
    const uint32_t next = ObjectIdCounter() + 1;
    const std::string section = R"({"Objects": [{"VXId": )" + std::to_string(next) +
                                R"(, "VXType": 0, "Type": 0, "Name": "Canvas 1", "Data": {}}]})";
    ReadViewportSection(Parse(section));
    auto* c = dynamic_cast<VCanvas*>(FindObjectById(next));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->SourceEntry, nullptr);
    ASSERT_NE(c->SourceEntry->DefaultArea, nullptr);
    const uint32_t areaId = c->SourceEntry->DefaultArea->VXId();
    EXPECT_NE(areaId, next);
    EXPECT_EQ(FindObjectById(areaId), c->SourceEntry->DefaultArea);

    // Saved, loaded into an empty project and saved again: the same text.
    const std::string saved = WriteSection();
    ClearStage();
    undo->ClearHistory();
    ResetObjectIdCounter();
    ReadViewportSection(Parse(saved));
    EXPECT_EQ(WriteSection(), saved);
}

namespace
{
class CanvasFieldTest : public uitest::PanelHarness<ObjectsTest>
{
protected:
    // A frame of the field, then (as the program's frame does) the canvas's frame step.
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 200), [this] { canvas->DrawResolutionField("Resolution"); });
        if (frameStep) canvas->UpdateFrame();
    }
    // The field opened at (x, y) and `text` typed into it one character a frame, then Enter.
    void TypeSlowly(float x, float y, const std::string& text)
    {
        OpenAndSelectAll(x, y);
        ImGuiIO& io = ImGui::GetIO();
        for (size_t i = 0; i + 1 < text.size(); ++i)
        {
            io.AddInputCharacter(static_cast<unsigned>(text[i]));
            Redraw();
        }
        TypeAndEnter(text.substr(text.size() - 1).c_str());
    }
    HeadlessImGui imgui{ImVec2(800, 600)};
    VCanvas* canvas = nullptr;
    bool frameStep = false;
};
}  // namespace

// A width typed into the field that the framebuffers cannot take (the field's limit above what
// this GPU makes) is refused before it is recorded: the canvas keeps its resolution and its
// framebuffers, and no undo step is left that would undo nothing and redo the refused size.
TEST_F(CanvasFieldTest, ARefusedResolutionLeavesNoUndoStepAndTheOldValue)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const int kept = MaxTextureSize;
    SetMaxTextureSize(largest * 4);
    ScopeExit restore([kept] { SetMaxTextureSize(kept); });
    canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 32));
    ASSERT_TRUE(AddStageObject(canvas));
    canvas->UpdateFrame();
    undo->ClearHistory();
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = UiKey_Enter;

    // The width is the first of the pair: double-click it, type, Enter.
    RetypeAt(40.0f, 12.0f, std::to_string(largest * 2).c_str());
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(64, 32));
    EXPECT_EQ(canvas->Resolution.current, glm::ivec2(64, 32));
    ASSERT_NE(canvas->CurrentFramebuffer(), nullptr);
    EXPECT_EQ(canvas->CurrentFramebuffer()->GetWidth(), 64);
    EXPECT_TRUE(undo->History().empty()) << "a refused size is no edit";
    canvas->UpdateFrame();
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(64, 32));

    // A size they take is one undo step that gives the old one back.
    RetypeAt(40.0f, 12.0f, "96");
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(96, 32));
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(64, 32));
    EXPECT_EQ(canvas->CurrentFramebuffer()->GetWidth(), 64);

    // With the canvas's frame step after every frame, and the width typed a digit a frame: the
    // sizes on the way (taken as they come) are no edit either when the last one is refused.
    undo->ClearHistory();
    frameStep = true;
    TypeSlowly(40.0f, 12.0f, std::to_string(largest * 2));
    EXPECT_EQ(canvas->GetResolution(), glm::ivec2(64, 32));
    EXPECT_EQ(canvas->CurrentFramebuffer()->GetWidth(), 64);
    EXPECT_TRUE(undo->History().empty()) << "a refused size is no edit";
}
