// The "Output maps" window body in real Dear ImGui frames over real outputs, content objects
// and the real undo history: the area clipboard (its document, Ctrl+C / Ctrl+V on the OUTPUTS
// pane, duplicates, foreign and broken text), handle drags with snapping, the arrow-key
// nudge, the output-area mappings and the move of areas from one output to another.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/VXItemCollection.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/PlatformLogBridge.h"
#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "outputs/ContentTestKit.h"
#include "outputs/VideoOutputTestKit.h"
#include "platform/PlatformLog.h"
#include "platform_app/KeyCodes.h"
#include "render/RenderTestKit.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "support/StandInMachineEntry.h"
#include "stage/objects/Canvas.h"
#include "stage/outputs/AreaClipboard.h"
#include "stage/outputs/AreaToolbar.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/OutputsRegistration.h"
#include "render/shaders/DefaultTextures.h"
#include "ui/DrawnImageQuads.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"
#include "ui/ProgramFaces.h"
#include "ui/TooltipText.h"
#include "ui/UiStyle.h"
#include "ui/PopupInputKit.h"
#include "ui/UiTestKit.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{
using vxtest::TestContentObject;

class OutputMapsPaneTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        RegisterOutputClasses();
        controller = CreateVideoOutputController(nullptr);
        CreateHeadlessUiContext();
        IsControlDown = IsShiftDown = IsAltDown = false;
        SetClipboardText("");
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        IsControlDown = IsShiftDown = IsAltDown = false;
        DestroyVideoOutputController();
        UnregisterOutputClasses();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        vxtest::GlTest::TearDown();
    }

    // A content object with its source listed in the output maps.
    ContentSource* Source(glm::ivec2 resolution = {1920, 1080})
    {
        auto* object = CreateObjectWithNewId<TestContentObject>(resolution);
        return controller->AddContentSourceFor(object);
    }
    VideoOutput* Output(glm::ivec2 size = {1920, 1080})
    {
        VideoOutput* o = controller->CreateVideoOutput(size.x, size.y, nullptr);
        controller->Outputs.push_back(o);
        return o;
    }
    OutputContentArea* Place(VideoOutput& output, InputContentArea& input, glm::ivec2 at, glm::ivec2 size)
    {
        OutputContentArea* a = output.CreateOutputArea(&input, glm::vec2(0.0f), false);
        a->UlDock.SetSilently(at);
        a->Resolution.SetSilently(size);
        output.AddArea(a);
        return a;
    }

    // One frame of the window body in a window filling the display.
    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("OUTPUT MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 room = ImGui::GetContentRegionAvail();
        controller->DrawMain({at.x, at.y}, {room.x, room.y});
        ImGui::End();
        ImGui::Render();
        controller->UpdateOutputWindows();
    }
    void MouseTo(glm::vec2 p) { ImGui::GetIO().MousePos = ImVec2(p.x, p.y); }
    void Button(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    void Key(int code, bool down) { ImGui::GetIO().KeysDown[code] = down; }

    // Where a relative point of an area's owner is on the screen after the last frame.
    glm::vec2 ScreenOf(const void* owner, const ContentArea& area, glm::vec2 relative)
    {
        return controller->DrawnPositions.at(owner) + relative * area.ViewScale;
    }
    // Somewhere on the OUTPUTS pane with no output under it.
    glm::vec2 EmptyOutputsSpot() { return {1200.0f, 700.0f}; }

    // Press at a point, one move by delta, release: one handle gesture.
    void Drag(glm::vec2 from, glm::vec2 delta)
    {
        MouseTo(from);
        Frame();
        Button(true);
        Frame();
        MouseTo(from + delta);
        Frame();
        Button(false);
        Frame();
    }

    // Press at `from`, move to `to` in `steps` frames with the button held, release: one frame
    // after the release.
    void DragInSteps(glm::vec2 from, glm::vec2 to, int steps)
    {
        MouseTo(from);
        Frame();
        Button(true);
        Frame();
        for (int i = 1; i <= steps; ++i)
        {
            MouseTo(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            Frame();
        }
        Button(false);
        Frame();
    }

    std::unique_ptr<UndoController> undo;
    VideoOutputController* controller = nullptr;
};

// The topmost point of the letters drawn in the colour (glyph quads, not the plain shapes
// drawn with the atlas's white texel) within the rectangle in the last frame; FLT_MAX when none
// were.
float TopOfLettersIn(ImU32 colour, ImVec2 min, ImVec2 max)
{
    const ImDrawData* data = ImGui::GetDrawData();
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    float top = FLT_MAX;
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == colour && (v.uv.x != white.x || v.uv.y != white.y) && v.pos.x >= min.x && v.pos.y >= min.y &&
                v.pos.x <= max.x && v.pos.y <= max.y)
                top = std::min(top, v.pos.y);
    return top;
}

// In the program's own face an output's two-line label stands in the band between its row's
// header and its picture, at every zoom: where the band is too low for it, it is left out
// rather than drawn over the header.
TEST_F(OutputMapsPaneTest, AnOutputsLabelNeverReachesIntoItsRowsHeader)
{
    UseProgramFaces();
    VideoOutput* output = Output({1920, 1080});
    const ImU32 frame = PaletteColorU32(output->Mapped.Value() ? 2 : 6);

    float textHeight = 0.0f, lineHeight = 0.0f;
    ImGui::NewFrame();
    textHeight = ImGui::CalcTextSize((std::string(output->Name.Text()) + "\n1920 x 1080 px").c_str()).y;
    lineHeight = ImGui::GetTextLineHeightWithSpacing();
    ImGui::EndFrame();
    ASSERT_GT(textHeight, 0.0f);

    // The band (the gap between header and picture) as high as the label, plus 0 to 12 px.
    for (float spare : {0.5f, 4.0f, 7.5f, 12.0f})
    {
        controller->OutputsZoom = 24.0f * (textHeight + spare) / (static_cast<float>(controller->Padding) * lineHeight);
        Frame();
        Frame();
        const float s = controller->OutputsZoom / 24.0f;
        const float band = static_cast<float>(controller->Padding) * lineHeight * s;
        const glm::vec2 picture = controller->DrawnPositions.at(output);
        const float pictureTop = picture.y;
        const float headerBottom = pictureTop - band;
        // Where the label may be: above the picture, up to the header's top and over its width.
        const float top = TopOfLettersIn(frame, ImVec2(picture.x - 1.0f, headerBottom - 60.0f),
                                         ImVec2(picture.x + 1920.0f * s + band, pictureTop));
        if (spare >= 8.0f)
        {
            EXPECT_LT(top, pictureTop) << "with " << spare << " px to spare the label shows";
        }
        EXPECT_GE(top + 0.5f, headerBottom) << "with " << spare << " px to spare the label reaches "
                                            << headerBottom - top << " px into the header";
    }
}

// A content object's label tells what its picture is this frame: yellow while it is disabled or
// shows an override, red while nothing was rendered into it, the text colour otherwise.
TEST_F(OutputMapsPaneTest, ASourcesLabelColourTellsWhatItsPictureIs)
{
    ContentSource* source = Source({1920, 1080});
    ViewportActor* object = source->Object;
    controller->ContentZoom = 24.0f;
    controller->Padding = 4;  // room for the label above the picture, all of it on the display
    struct Case
    {
        const char* what;
        ContentState state;
        bool disabled;
        int palette;
    } cases[] = {
        {"rendered", ContentState_Canvas, false, 2},
        {"nothing rendered", ContentState_None, false, 14},
        {"an override shown", ContentState_Override, false, 13},
        {"disabled", ContentState_Canvas, true, 13},
        {"disabled with nothing rendered", ContentState_None, true, 13},
    };
    for (const Case& c : cases)
    {
        object->ContentState = c.state;
        object->Disabled.SetSilently(c.disabled);
        Frame();
        Frame();
        const glm::vec2 picture = controller->DrawnPositions.at(source);
        const ImVec2 lo(picture.x - 1.0f, picture.y - 200.0f), hi(picture.x + 1920.0f, picture.y);
        EXPECT_LT(TopOfLettersIn(PaletteColorU32(c.palette), lo, hi), picture.y) << c.what;
        for (int other : {2, 13, 14})
            if (other != c.palette)
            {
                EXPECT_EQ(TopOfLettersIn(PaletteColorU32(other), lo, hi), FLT_MAX) << c.what << ": not in " << other;
            }
    }
}

TEST_F(OutputMapsPaneTest, CtrlCAndCtrlVOnTheOutputsPaneLandACopy128PixelsFurtherOn)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {640, 360});
    VideoOutput* output = Output();
    OutputContentArea* first = Place(*output, *input, {100, 50}, {640, 360});
    Frame();
    first->SelectMode = 1;

    MouseTo(EmptyOutputsSpot());
    ImGui::GetIO().KeyCtrl = true;
    Key(KeyCode_A + ('c' - 'a'), true);
    Frame();
    Key(KeyCode_A + ('c' - 'a'), false);
    Frame();
    rapidjson::Document doc;
    doc.Parse(GetClipboardText().c_str());
    ASSERT_TRUE(doc.IsObject()) << GetClipboardText();
    EXPECT_STREQ(doc["Source"].GetString(), "OutputController");
    EXPECT_EQ(doc["Data"]["Blocks.Output"].Size(), 1u);

    Key(KeyCode_A + ('v' - 'a'), true);
    Frame();
    Key(KeyCode_A + ('v' - 'a'), false);
    ImGui::GetIO().KeyCtrl = false;
    Frame();

    ASSERT_EQ(output->Blocks.size(), 2u);
    OutputContentArea* copy = output->Blocks[1];
    EXPECT_EQ(copy->UlDock.Value(), glm::ivec2(228, 178));
    EXPECT_EQ(copy->Resolution.Value(), glm::ivec2(640, 360));
    EXPECT_EQ(copy->InputArea, input);
    EXPECT_NE(copy->VXId(), first->VXId());
    EXPECT_EQ(first->SelectMode, 0);
    EXPECT_EQ(copy->SelectMode, 1);
    // The paste is one undo step.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(output->Blocks.size(), 1u);
}

TEST_F(OutputMapsPaneTest, ADuplicatePasteMakesEachPassShowItsOwnNewInputArea)
{
    ContentSource* source = Source({3840, 2160});
    InputContentArea* input = source->AddAreaAt({0, 0}, {400, 300});
    VideoOutput* output = Output();
    Place(*output, *input, {10, 20}, {400, 300});
    input->SelectMode = 1;
    controller->Duplicate = AreaDuplicateSettings{3, {400, 0}, {0, 300}};
    controller->CopySelectedAreas(true, false);
    controller->PasteAreas();

    ASSERT_EQ(source->Areas.size(), 4u);
    ASSERT_EQ(output->Blocks.size(), 4u);
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_EQ(source->Areas[k]->UlDock.Value(), glm::ivec2(400 * k, 0)) << k;
        EXPECT_EQ(output->Blocks[k]->UlDock.Value(), glm::ivec2(10, 20 + 300 * k)) << k;
        EXPECT_EQ(output->Blocks[k]->InputArea, source->Areas[k]) << k;
        EXPECT_EQ(source->Areas[k]->Owner, source);
    }
    EXPECT_TRUE(undo->Undo());
    EXPECT_EQ(source->Areas.size(), 1u);
    EXPECT_EQ(output->Blocks.size(), 1u);
}

TEST_F(OutputMapsPaneTest, PastesOfOtherWindowsBrokenTextOrNoCopiesCreateNothing)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {100, 100});
    VideoOutput* output = Output();
    OutputContentArea* area = Place(*output, *input, {0, 0}, {100, 100});
    area->SelectMode = 1;
    controller->Duplicate.count = -1;
    controller->CopySelectedAreas(false, true);
    const std::string own = GetClipboardText();
    ASSERT_FALSE(own.empty());

    vxtest::LogCapture log;
    struct Case
    {
        std::string text;
        bool logged;
    } cases[] = {
        {"{\"Source\": \"CanvasController\", \"Data\": " + own.substr(own.find("{\"Copy\"")), false},
        {"{\"Source\": \"OutputController\"", true},
        {"[1, 2]", false},
        {"{\"Source\": \"OutputController\", \"Data\": {\"Dupl.Count\": 0, \"Blocks.Output\": [{}]}}", false},
        // Copies of nothing, asked for beyond counting: the paste returns at once.
        {"{\"Source\": \"OutputController\", \"Data\": {\"Dupl.Count\": 1e18}}", false},
        {"{\"Source\": \"OutputController\", \"Data\": {\"Dupl.Count\": 1e18, \"Blocks.Input\": []}}", false},
        {"{\"Source\": \"OutputController\", \"Data\": {\"Blocks.Output\": [{\"OwnerTag\": 5}, 7, "
         "{\"OwnerTag\": \"nobody\", \"Input.VXId\": 1}]}}",
         false},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        SetClipboardText(c.text);
        controller->PasteAreas();
        EXPECT_EQ(output->Blocks.size(), 1u) << c.text;
        EXPECT_EQ(log.Contains("Couldn't parse clipboard contents"), c.logged) << c.text;
    }
    // A huge duplicate count is held to a bounded number of areas.
    rapidjson::Document doc;
    doc.Parse(own.c_str());
    std::string huge = own;
    huge.replace(huge.find("\"Copy\": true"), 12, "\"Copy\": true, \"Dupl.Count\": 2000000000");
    SetClipboardText(huge);
    log.Reset();
    controller->PasteAreas();
    EXPECT_EQ(output->Blocks.size(), 4097u);
    EXPECT_TRUE(log.Contains("limited")) << log.Text();
}

// Text that would nest past the bounded reader, or is longer than a paste reads, is refused
// whole with the reader's line: no area is made, the selection stays, no undo step is recorded.
TEST_F(OutputMapsPaneTest, HostileClipboardTextsPasteNothing)
{
    ConnectPlatformLog();
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {100, 100});
    VideoOutput* output = Output();
    OutputContentArea* area = Place(*output, *input, {0, 0}, {100, 100});
    area->SelectMode = 1;
    controller->CopySelectedAreas(false, true);
    const std::string own = GetClipboardText();
    ASSERT_FALSE(own.empty());
    std::string chain;
    while (chain.size() < (1u << 20)) chain += "{\"a\":";

    vxtest::LogCapture log;
    struct Case
    {
        const char* name;
        std::string text;
        const char* line;
    } cases[] = {
        {"1 MiB of [", std::string(1u << 20, '['),
         "OutputController clipboard: not readable as JSON at offset 512 (nesting deeper than 512 levels)"},
        {"a 1 MiB {\"a\": chain", chain,
         "OutputController clipboard: not readable as JSON at offset 2560 (nesting deeper than 512 levels)"},
        {"a copy cut short", own.substr(0, own.size() / 2), "OutputController clipboard: not readable as JSON at offset"},
        {"a copy padded past 16 MiB", own + std::string(16u << 20, ' '), "more than a paste reads"},
    };
    const size_t history = undo->History().size();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Reset();
        SetClipboardText(c.text);
        controller->PasteAreas();
        EXPECT_EQ(output->Blocks.size(), 1u);
        EXPECT_EQ(area->SelectMode, 1);
        EXPECT_EQ(undo->History().size(), history);
        EXPECT_TRUE(log.Contains(c.line)) << log.Text().substr(0, 2000);
        EXPECT_TRUE(log.Contains("Couldn't parse clipboard contents")) << log.Text().substr(0, 2000);
    }
    // The copy itself still pastes.
    SetClipboardText(own);
    controller->PasteAreas();
    EXPECT_EQ(output->Blocks.size(), 2u);
    vxplatform::SetPlatformLogSink(nullptr);
}

TEST_F(OutputMapsPaneTest, AVertexDragSnapsToTheCentreButNotWithCtrl)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {800, 300});
    VideoOutput* output = Output();
    for (bool ctrl : {false, true})
    {
        SCOPED_TRACE(ctrl ? "Ctrl held" : "no Ctrl");
        output->RemoveAllAreas();
        OutputContentArea* area = Place(*output, *input, {0, 0}, {800, 300});
        Frame();
        area->SelectMode = 1;
        Frame();
        // The bottom-right vertex, moved 12 screen pixels (144 output pixels at this zoom)
        // to the right: 944 lies within the snapping distance of the output's centre.
        const glm::vec2 corner = ScreenOf(output, *area, area->CornerCache[2]);
        IsControlDown = ctrl;
        Drag(corner, {12.0f, 0.0f});
        IsControlDown = false;
        EXPECT_EQ(area->Resolution.Value(), glm::ivec2(ctrl ? 944 : 960, 300));
        EXPECT_EQ(area->UlDock.Value(), glm::ivec2(0, 0));
        EXPECT_EQ(area->SelectMode, AreaHandle_BottomRight);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(area->Resolution.Value(), glm::ivec2(800, 300));
    }
}

TEST_F(OutputMapsPaneTest, DraggingTheAreaMovesEverySelectedAreaOfThatOutputInOneStep)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {300, 200});
    VideoOutput* output = Output();
    OutputContentArea* a = Place(*output, *input, {300, 300}, {300, 200});
    OutputContentArea* b = Place(*output, *input, {1200, 700}, {300, 200});
    Frame();
    IsControlDown = true;  // no snapping, and the click keeps b selected
    b->SelectMode = 1;
    Drag(ScreenOf(output, *a, {a->RelRect.x + 0.01f, a->RelRect.y + 0.01f}), {10.0f, 5.0f});
    IsControlDown = false;
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(420, 360));
    EXPECT_EQ(b->UlDock.Value(), glm::ivec2(1320, 760));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(300, 300));
    EXPECT_EQ(b->UlDock.Value(), glm::ivec2(1200, 700));
}

TEST_F(OutputMapsPaneTest, ARunOfArrowKeyNudgesIsOneUndoStep)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {300, 200});
    VideoOutput* output = Output();
    OutputContentArea* area = Place(*output, *input, {100, 100}, {300, 200});
    Frame();
    area->SelectMode = 1;
    MouseTo(EmptyOutputsSpot());
    Key(UiKey_Right, true);
    for (int i = 0; i < 40; ++i) Frame();
    Key(UiKey_Right, false);
    Frame();
    Frame();
    EXPECT_GT(area->UlDock.Value().x, 102) << "the held key repeats";
    EXPECT_EQ(area->UlDock.Value().y, 100);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(area->UlDock.Value(), glm::ivec2(100, 100));
    EXPECT_FALSE(undo->Undo()) << "the whole run was one step";
}

// A click on empty space while the key is still held takes the selection away in the middle
// of the run: what the run moved is still one undo step, and undo puts the area back.
TEST_F(OutputMapsPaneTest, ANudgeRunWhoseSelectionAClickClearsIsStillOneUndoStep)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {300, 200});
    VideoOutput* output = Output();
    OutputContentArea* area = Place(*output, *input, {100, 100}, {300, 200});
    Frame();
    area->SelectMode = 1;
    MouseTo(EmptyOutputsSpot());
    Key(UiKey_Right, true);
    Frame();
    Frame();
    ASSERT_GT(area->UlDock.Value().x, 100);
    Button(true);
    Frame();
    Button(false);
    Frame();
    ASSERT_EQ(area->SelectMode, 0) << "the click cleared the selection";
    Key(UiKey_Right, false);
    Frame();
    Frame();
    const glm::ivec2 moved = area->UlDock.Value();
    ASSERT_GT(moved.x, 100);
    EXPECT_EQ(area->UlDock.committed, moved) << "the move is the area's own";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(area->UlDock.Value(), glm::ivec2(100, 100));
}

TEST_F(OutputMapsPaneTest, TheOutputAreaMappingsFitStretchAndCropToTheTarget)
{
    ContentSource* source = Source();
    InputContentArea* input = source->DefaultArea;
    VideoOutput* output = Output({1920, 1200});
    OutputContentArea* area = Place(*output, *input, {50, 60}, {100, 100});
    struct Case
    {
        int mode;
        glm::ivec2 at, size;
    } cases[] = {
        {0, {50, 60}, {1920, 1080}},
        {1, {0, 0}, {1920, 1080}},
        {2, {0, 0}, {1920, 1200}},
        {3, {0, 0}, {2133, 1200}},
    };
    for (const Case& c : cases)
    {
        controller->MapAreasToTarget({area}, c.mode);
        EXPECT_EQ(area->UlDock.Value(), c.at) << c.mode;
        EXPECT_EQ(area->Resolution.Value(), c.size) << c.mode;
        ASSERT_TRUE(undo->Undo()) << c.mode;
        EXPECT_EQ(area->Resolution.Value(), glm::ivec2(100, 100)) << c.mode;
    }
}

// The target is the output's resolution as it is now: an area that has not been drawn since
// the output was resized (its output scrolled out of the pane, or not shown at all) is fitted
// and stretched to the new size, not to the one its output had when it was last drawn.
TEST_F(OutputMapsPaneTest, AMappingTakesTheOutputsResolutionAsItIsNow)
{
    ContentSource* source = Source();
    InputContentArea* input = source->DefaultArea;
    struct Case
    {
        int mode;
        glm::ivec2 size;
    } cases[] = {
        {1, {1280, 720}},
        {2, {1280, 800}},
        {3, {1422, 800}},
    };
    for (const Case& c : cases)
    {
        VideoOutput* output = Output({1920, 1200});
        OutputContentArea* area = Place(*output, *input, {50, 60}, {100, 100});
        output->Resolution.Set({1280, 800}, 0);
        output->OnPropertyChanged(OutputProp_Resolution);
        controller->MapAreasToTarget({area}, c.mode);
        EXPECT_EQ(area->Resolution.Value(), c.size) << c.mode;
    }
}

// An input far wider or taller than its target (a size a project file may hold) scales past
// what a pixel count holds: the mapped size is held at the largest count, not wrapped.
TEST_F(OutputMapsPaneTest, AMappingPastThePixelCountsRangeIsHeldAtItsEnd)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {300, 200});
    VideoOutput* output = Output({1920, 1080});
    OutputContentArea* area = Place(*output, *input, {0, 0}, {300, 200});
    struct Case
    {
        glm::ivec2 input;
        int mode;
        glm::ivec2 size;
    } cases[] = {
        {{2000000000, 1}, 3, {INT32_MAX, 1080}},  // crop of a wide strip
        {{1, 2000000000}, 3, {1920, INT32_MAX}},  // crop of a tall strip
        {{2000000000, 1}, 1, {1920, 1}},          // its fit is a line of the target's width
    };
    for (const Case& c : cases)
    {
        input->Resolution.SetSilently(c.input);
        controller->MapAreasToTarget({area}, c.mode);
        EXPECT_EQ(area->Resolution.Value(), c.size) << c.input.x << " x " << c.input.y << ", mode " << c.mode;
        ASSERT_TRUE(undo->Undo());
    }
}

TEST_F(OutputMapsPaneTest, AreasDroppedOnAnotherOutputMoveThereAroundTheDropPointInOneStep)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {200, 100});
    VideoOutput* from = Output();
    VideoOutput* to = Output();
    OutputContentArea* grabbed = Place(*from, *input, {100, 100}, {200, 100});
    OutputContentArea* other = Place(*from, *input, {400, 150}, {200, 100});
    SetClipboardText("kept");

    controller->BeginCrossTargetDrag(*grabbed);
    EXPECT_TRUE(controller->HeldMembers.empty()) << "only selected areas move along";
    other->SelectMode = 1;
    controller->BeginCrossTargetDrag(*grabbed);
    MoveHeldAreas(controller->ClipboardScope(), controller->HeldGrab, controller->HeldMembers, {0.5f, 0.5f}, *to);

    EXPECT_TRUE(from->Blocks.empty());
    ASSERT_EQ(to->Blocks.size(), 2u);
    EXPECT_EQ(to->Blocks[0]->UlDock.Value(), glm::ivec2(860, 490));
    EXPECT_EQ(to->Blocks[1]->UlDock.Value(), glm::ivec2(1160, 540));
    EXPECT_EQ(to->Blocks[0]->InputArea, input);
    EXPECT_EQ(GetClipboardText(), "kept");
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(to->Blocks.empty());
    ASSERT_EQ(from->Blocks.size(), 2u);
    // Both are back where they were before the drag (in either order).
    std::vector<glm::ivec2> places{from->Blocks[0]->UlDock.Value(), from->Blocks[1]->UlDock.Value()};
    EXPECT_NE(std::find(places.begin(), places.end(), glm::ivec2(100, 100)), places.end());
    EXPECT_NE(std::find(places.begin(), places.end(), glm::ivec2(400, 150)), places.end());
}

// The whole gesture: an area's point pressed on one output, dragged across and let go over
// another output, to the right and to the left. The area moves there; one undo puts it back on
// its output where it was before the press, with nothing else left in the history, and one
// redo moves it again.
TEST_F(OutputMapsPaneTest, AnAreaDraggedOntoAnotherOutputIsOneUndoStepBackToWhereItWas)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {200, 100});
    VideoOutput* left = Output();
    VideoOutput* right = Output();
    for (const bool rightwards : {true, false})
    {
        SCOPED_TRACE(rightwards ? "to the output on the right" : "to the output on the left");
        VideoOutput* from = rightwards ? left : right;
        VideoOutput* to = rightwards ? right : left;
        OutputContentArea* area = Place(*from, *input, {100, 100}, {200, 100});
        Frame();
        Frame();
        undo->ClearHistory();
        ASSERT_NE(to->RootBlock, nullptr);
        IsControlDown = true;  // no snapping
        const glm::vec2 grab = ScreenOf(from, *area, {area->RelRect.x + 0.01f, area->RelRect.y + 0.01f});
        // Halfway across the output, near its top (the pane ends at the display's bottom).
        const glm::vec2 drop = controller->DrawnPositions.at(to) + glm::vec2(to->RootBlock->ViewScale.x * 0.5f, 20.0f);
        DragInSteps(grab, drop, 4);
        Frame();
        IsControlDown = false;
        EXPECT_TRUE(from->Blocks.empty());
        ASSERT_EQ(to->Blocks.size(), 1u);
        EXPECT_EQ(to->Blocks[0]->InputArea, input);

        ASSERT_TRUE(undo->Undo());
        EXPECT_TRUE(to->Blocks.empty());
        ASSERT_EQ(from->Blocks.size(), 1u);
        EXPECT_EQ(from->Blocks[0]->UlDock.Value(), glm::ivec2(100, 100)) << "back where it was before the press";
        EXPECT_FALSE(undo->Undo()) << "the drag and the move are one step";
        ASSERT_TRUE(undo->Redo());
        EXPECT_TRUE(from->Blocks.empty());
        ASSERT_EQ(to->Blocks.size(), 1u);
        // Off the stage for the other direction.
        to->RemoveArea(to->Blocks[0]);
        undo->ClearHistory();
    }
}

// An area grabbed on one output and let go outside the panes (over another window, or past the
// window's edge) is held no more: a later plain click on another output moves nothing there.
TEST_F(OutputMapsPaneTest, AnAreaLetGoOutsideThePanesIsNotMovedByALaterClickOnAnotherOutput)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {200, 100});
    VideoOutput* from = Output();
    VideoOutput* to = Output();
    OutputContentArea* grabbed = Place(*from, *input, {100, 100}, {200, 100});
    Frame();
    Frame();
    const glm::vec2 onArea = ScreenOf(from, *grabbed, glm::vec2(grabbed->RelRect.x, grabbed->RelRect.y) + glm::vec2(0.01f));
    MouseTo(onArea);
    Frame();
    Button(true);
    Frame();
    ASSERT_EQ(controller->HeldGrab.area, grabbed);
    // Away past the window's edge, where no pane is under the mouse, and let go.
    MouseTo({-50.0f, -50.0f});
    Frame();
    Button(false);
    Frame();
    Frame();
    EXPECT_EQ(controller->HeldGrab.area, nullptr);
    // A plain click on an empty part of the other output.
    ASSERT_NE(to->RootBlock, nullptr);
    const glm::vec2 empty = controller->DrawnPositions.at(to) + glm::vec2(to->RootBlock->ViewScale.x * 0.9f, 5.0f);
    MouseTo(empty);
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    Frame();
    ASSERT_EQ(from->Blocks.size(), 1u);
    EXPECT_EQ(from->Blocks[0], grabbed);
    EXPECT_TRUE(to->Blocks.empty());
}

// Ctrl+Z while an area is held in the mouse can take that area (or one moving along with it)
// away: the held group lets go of it, and the release over another output moves nothing that
// is gone.
TEST_F(OutputMapsPaneTest, AnUndoDuringADragLetsGoOfTheAreasItTakesAway)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {200, 100});
    VideoOutput* from = Output();
    VideoOutput* to = Output();
    OutputContentArea* kept = Place(*from, *input, {600, 0}, {200, 100});
    for (bool grabbedGoes : {false, true})
    {
        SCOPED_TRACE(grabbedGoes ? "the grabbed area goes" : "a member of the group goes");
        // The area the undo takes away was dropped in one step of its own.
        OutputContentArea* dropped = controller->DropInputArea(*input, *from, {0.0f, 0.0f});
        ASSERT_EQ(from->Blocks.size(), 2u);
        Frame();
        Frame();
        OutputContentArea* grab = grabbedGoes ? dropped : kept;
        OutputContentArea* member = grabbedGoes ? kept : dropped;
        IsControlDown = true;  // no snapping; the click keeps the other area selected
        member->SelectMode = 1;
        MouseTo(ScreenOf(from, *grab, {grab->RelRect.x + 0.01f, grab->RelRect.y + 0.01f}));
        Frame();
        Button(true);
        Frame();
        ASSERT_EQ(controller->HeldGrab.area, grab);
        ASSERT_EQ(controller->HeldMembers.size(), 1u);

        ASSERT_TRUE(undo->Undo());
        ASSERT_EQ(from->Blocks.size(), 1u);
        ASSERT_EQ(from->Blocks[0], kept);
        Frame();
        if (grabbedGoes)
        {
            EXPECT_EQ(controller->HeldGrab.area, nullptr) << "the held area is gone";
        }
        else
        {
            EXPECT_EQ(controller->HeldGrab.area, kept);
        }
        EXPECT_TRUE(controller->HeldMembers.empty()) << "a removed area is not held";

        // Released over the other output: only what is still there moves.
        MouseTo(controller->DrawnPositions.at(to) + glm::vec2(20.0f, 20.0f));
        Frame();
        Button(false);
        Frame();
        IsControlDown = false;
        if (grabbedGoes)
        {
            EXPECT_TRUE(to->Blocks.empty());
            ASSERT_EQ(from->Blocks.size(), 1u);
            EXPECT_EQ(from->Blocks[0]->UlDock.Value(), glm::ivec2(600, 0));
        }
        else
        {
            EXPECT_TRUE(from->Blocks.empty());
            ASSERT_EQ(to->Blocks.size(), 1u);
            EXPECT_EQ(to->Blocks[0]->InputArea, input);
            // Back for the next round.
            ASSERT_TRUE(undo->Undo());
        }
        ASSERT_EQ(from->Blocks.size(), 1u);
        kept = from->Blocks[0];
        kept->SelectMode = 0;
    }
}

// A source taken away under a drag (an undo of its creation, as a peer's record would do too)
// leaves no gesture naming it: a source made later, maybe at the same address, shows no snap
// guides or cut rectangle of the gone one, and the release acts on nothing freed.
TEST_F(OutputMapsPaneTest, ASourceTakenAwayDuringADragLeavesNoGestureNamingIt)
{
    for (bool cut : {false, true})
    {
        SCOPED_TRACE(cut ? "a Shift cut on its whole picture" : "a move of one of its areas");
        ContentSource* source = nullptr;
        {
            ScopedUndoStep step("");
            source = Source();
        }
        ASSERT_NE(source, nullptr);
        InputContentArea* area = source->AddAreaAt({0, 0}, {800, 400});
        Frame();
        Frame();
        const glm::vec2 at = cut ? controller->DrawnPositions.at(source) + glm::vec2(60.0f, 40.0f)
                                 : ScreenOf(source, *area, {area->RelRect.x + 0.01f, area->RelRect.y + 0.01f});
        IsShiftDown = cut;
        MouseTo(at);
        Frame();
        Button(true);
        Frame();
        MouseTo(at + glm::vec2(5.0f, 5.0f));
        Frame();
        if (cut) ASSERT_EQ(controller->CutArea, source->DefaultArea);
        else ASSERT_EQ(controller->SnapSource, source);

        ASSERT_TRUE(undo->Undo());
        ASSERT_TRUE(controller->ContentSources.empty());
        EXPECT_EQ(controller->SnapSource, nullptr);
        EXPECT_EQ(controller->CutArea, nullptr);
        EXPECT_TRUE(controller->SnapPoints.empty());
        Frame();
        Button(false);
        Frame();
        IsShiftDown = false;
        EXPECT_EQ(controller->SnapSource, nullptr);
        EXPECT_EQ(controller->CutArea, nullptr);
        undo->ClearHistory();
    }
}
// Gestures on popups through the fixture's own frames.
class PaneMenus : public vxtest::PopupInput
{
public:
    explicit PaneMenus(std::function<void()> frame) : mFrame(std::move(frame)) {}
    void Frame() override { mFrame(); }
    void RightClick(glm::vec2 at) { Click(ImVec2(at.x, at.y), 1); }
    // An item inside an ID scope of an object (the outputs listed in a menu).
    bool ChooseUnder(const void* scope, const char* label)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const ImGuiID seed = ImHashData(&scope, sizeof(scope), popup->ID);
        return ChooseInTopPopup(ImHashStr(label, 0, seed), true);
    }
    // The row that shows a user's name whole (an output's), in the scope of `scope`.
    bool ChooseNameUnder(const void* scope)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const int row = 0;
        const ImGuiID seed = ImHashData(&row, sizeof row, ImHashData(&scope, sizeof(scope), popup->ID));
        return ChooseInTopPopup(ImHashStr("##name", 0, seed), true);
    }

private:
    std::function<void()> mFrame;
};

// The menu of an input area acts on the selected areas of objects the OBJECTS pane shows and
// lets pick: an area left selected on an object whose folder was then hidden, or that was then
// disabled, is not drawn or outlined, and the menu (its "Delete" among them) leaves it.
TEST_F(OutputMapsPaneTest, TheInputAreaMenuLeavesTheAreasOfAnObjectHiddenOrDisabledAfterThePick)
{
    for (const bool hide : {true, false})
    {
        SCOPED_TRACE(hide ? "folder hidden" : "object disabled");
        ContentSource* filed = Source();
        ContentSource* loose = Source();
        // The folder holds the picked object only where it is the folder that is hidden: the
        // disabled object stays in the "Root" row beside the other, on the pane.
        auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
        ObjectCollectionList().push_back(folder);
        if (hide)
        {
            filed->Object->Collection.SetSilently(folder);
            folder->Children.Items().push_back(filed->Object);
        }
        InputContentArea* pickedCut = filed->AddAreaAt({0, 0}, {960, 540});
        InputContentArea* shownCut = loose->AddAreaAt({0, 0}, {960, 540});
        PaneMenus ui([this] { Frame(); });
        MouseTo({5.0f, 5.0f});
        Frame();
        Frame();
        pickedCut->SelectMode = 1;
        if (hide)
            folder->ShownInOutputMaps = false;
        else
            filed->Object->Disabled.SetSilently(true);
        Frame();

        ui.RightClick(ScreenOf(loose, *shownCut, {0.25f, 0.25f}));
        ASSERT_TRUE(ui.PopupOpen("HandleVideoInputSubAreaContextMenu"));
        EXPECT_EQ(controller->MenuInputAreas, std::vector<InputContentArea*>{shownCut});
        ASSERT_TRUE(ui.ChooseInTopPopup("Delete"));
        Frame();
        EXPECT_TRUE(loose->Areas.empty());
        EXPECT_EQ(filed->Areas, std::vector<InputContentArea*>{pickedCut});

        filed->Object->Collection.SetSilently(nullptr);
        folder->Children.Items().clear();
        ObjectCollectionList().clear();
        filed->Object->ShownInOutputMaps = loose->Object->ShownInOutputMaps = false;
    }
}

// The OUTPUTS pane's own menu: each "Add" item makes one output of its size, owned by no
// machine, in one undo step (the discovered sizes once each, local displays first); the
// content override goes onto every output at once, in one step too.
TEST_F(OutputMapsPaneTest, ThePaneMenuAddsOutputsOfTheChosenSizeAndOverridesEveryOutput)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out.push_back({0, 0, 1920, 1080, 60});
        out.push_back({1920, 0, 3840, 1080, 60});
        out.push_back({3840, 0, 6400, 1440, 60});
        return true;
    };
    controller->EnumerateDisplays();
    GetVideoOutputControllerHooks().enumerateDisplays = nullptr;
    PaneMenus ui([this] { Frame(); });
    Frame();

    struct Case
    {
        const char* label;
        glm::ivec2 size;
    };
    // Two distinct discovered sizes, so the standard items count on from 2.
    const Case cases[] = {
        {"1920 x 1080 px##0;discovered", {1920, 1080}},
        {"2560 x 1440 px##1;discovered", {2560, 1440}},
        {"HD (1280 x 720 px)##2;standard", {1280, 720}},
        {"8K (7680 x 4320 px)##10;standard", {7680, 4320}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const size_t outputs = controller->Outputs.size();
        const size_t steps = undo->History().size();
        ui.RightClick(EmptyOutputsSpot());
        ASSERT_TRUE(ui.PopupOpen("output_window_context_menu"));
        ASSERT_TRUE(ui.ChooseInTopPopup(c.label));
        ASSERT_EQ(controller->Outputs.size(), outputs + 1);
        const VideoOutput* made = controller->Outputs.back();
        EXPECT_EQ(made->Resolution.Value(), c.size);
        EXPECT_EQ(made->Owner.Value(), nullptr);
        EXPECT_EQ(undo->History().size(), steps + 1);
        ui.Mouse(ImVec2(EmptyOutputsSpot().x, EmptyOutputsSpot().y));
        ImGui::GetIO().KeysDown[UiKey_Escape] = true;
        Frame();
        ImGui::GetIO().KeysDown[UiKey_Escape] = false;
        Frame();
    }
    // No more discovered items than distinct sizes: a third one is not there.
    ui.RightClick(EmptyOutputsSpot());
    EXPECT_FALSE(ui.ChooseInTopPopup("2560 x 1440 px##2;discovered"));
    ImGui::GetIO().KeysDown[UiKey_Escape] = true;
    Frame();
    ImGui::GetIO().KeysDown[UiKey_Escape] = false;
    Frame();

    // "Add custom:" never makes an output below 1 x 1.
    controller->CustomResolution = {0, -20};
    const size_t before = controller->Outputs.size();
    ui.RightClick(EmptyOutputsSpot());
    ASSERT_TRUE(ui.ChooseInTopPopup("Add"));
    ASSERT_EQ(controller->Outputs.size(), before + 1);
    EXPECT_EQ(controller->Outputs.back()->Resolution.Value(), glm::ivec2(1, 1));
    EXPECT_FALSE(ui.PopupOpen("output_window_context_menu")) << "Add closes the menu";

    // "Content override" > "Black" on every output, as one step.
    const size_t steps = undo->History().size();
    ui.RightClick(EmptyOutputsSpot());
    ASSERT_TRUE(ui.ChooseInTopPopup("Content override", false));
    ASSERT_TRUE(ui.ChooseInTopPopup("Black"));
    for (const VideoOutput* o : controller->Outputs) EXPECT_EQ(o->Override.Value(), 1);
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    for (const VideoOutput* o : controller->Outputs) EXPECT_EQ(o->Override.Value(), 0);
}

// The menu of an input area: "Add to output" puts it on a chosen output where it sits in its
// content; "Unmap from outputs" takes it off every output; the default area's "Create a
// subarea" cuts the content's top-left quarter. Each is one undo step.
TEST_F(OutputMapsPaneTest, TheInputAreaMenuMapsUnmapsAndCutsInOneStepEach)
{
    ContentSource* source = Source({1920, 1080});
    InputContentArea* input = source->AddAreaAt({400, 300}, {640, 360});
    VideoOutput* first = Output();
    VideoOutput* second = Output();
    second->Name.SetText("LED ##2");
    Place(*first, *input, {0, 0}, {640, 360});
    PaneMenus ui([this] { Frame(); });
    Frame();
    Frame();
    // The middle of the area, clear of its handles once it is selected.
    const glm::vec2 onInput =
        ScreenOf(source, *input, {input->RelRect.x + input->RelRect.z / 2.0f, input->RelRect.y + input->RelRect.w / 2.0f});

    // Add to the second output: at the area's own place in its content.
    size_t steps = undo->History().size();
    ui.RightClick(onInput);
    ASSERT_TRUE(ui.PopupOpen("HandleVideoInputSubAreaContextMenu"));
    ASSERT_TRUE(ui.ChooseInTopPopup("Add to output", false));
    // An output's name is the user's: shown whole, a "##" in it being no label markup.
    const std::string outputs = LettersOfTopPopup();
    EXPECT_NE(outputs.find("LED##2"), std::string::npos) << outputs;
    ASSERT_TRUE(ui.ChooseNameUnder(second));
    ASSERT_EQ(second->Blocks.size(), 1u);
    EXPECT_EQ(second->Blocks[0]->InputArea, input);
    EXPECT_EQ(second->Blocks[0]->UlDock.Value(), glm::ivec2(400, 300));
    EXPECT_EQ(second->Blocks[0]->Resolution.Value(), glm::ivec2(640, 360));
    EXPECT_EQ(undo->History().size(), steps + 1);

    // Unmap: off both outputs in one step.
    steps = undo->History().size();
    ui.RightClick(onInput);
    ASSERT_TRUE(ui.PopupOpen("HandleVideoInputSubAreaContextMenu"));
    ASSERT_TRUE(ui.ChooseInTopPopup("Unmap from outputs"));
    EXPECT_TRUE(first->Blocks.empty());
    EXPECT_TRUE(second->Blocks.empty());
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(first->Blocks.size(), 1u);
    EXPECT_EQ(second->Blocks.size(), 1u);

    // The default area's menu cuts a quarter.
    const size_t areas = source->Areas.size();
    ui.RightClick(controller->DrawnPositions.at(source) + glm::vec2(3.0f, 60.0f));
    ASSERT_TRUE(ui.PopupOpen("HandleVideoInputSubAreaContextMenu"));
    ASSERT_TRUE(ui.ChooseInTopPopup("Create a subarea"));
    ASSERT_EQ(source->Areas.size(), areas + 1);
    EXPECT_EQ(source->Areas.back()->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(source->Areas.back()->Resolution.Value(), glm::ivec2(960, 540));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(source->Areas.size(), areas) << "the cut is one step";
}

// The toolbar over a selected output area: each button is one undo step; reset puts back the
// rotation, the flips and the input area's size, and takes the layout away, where the area
// stays put.
TEST_F(OutputMapsPaneTest, TheToolbarButtonsTurnFlipSwitchAndResetTheAreaInOneStepEach)
{
    ImGui::GetIO().DisplaySize = ImVec2(1280, 1400);
    ContentSource* source = Source({1920, 1080});
    InputContentArea* input = source->AddAreaAt({0, 0}, {640, 360});
    VideoOutput* output = Output();
    OutputContentArea* area = Place(*output, *input, {600, 500}, {640, 360});
    area->CreateLayout();
    ASSERT_TRUE(area->HasLayout());
    undo->ClearHistory();
    PaneMenus ui([this] { Frame(); });
    Frame();

    struct Case
    {
        const char* name;
        int slot;  // with a layout: rotate cw, rotate ccw, flip h, flip v, layout, reset
        bool bent;  // start turned by 180, flipped and resized
        float rot;
        glm::ivec2 size;
        bool flipH, flipV, useLayout, hasLayout;
    };
    const Case cases[] = {
        {"rotate clockwise", 0, false, 90.0f, {360, 640}, false, false, true, true},
        {"rotate counter-clockwise", 1, false, 270.0f, {360, 640}, false, false, true, true},
        {"flip horizontally", 2, false, 0.0f, {640, 360}, true, false, true, true},
        {"flip vertically", 3, false, 0.0f, {640, 360}, false, true, true, true},
        {"layout off", 4, false, 0.0f, {640, 360}, false, false, false, true},
        {"reset", 5, true, 0.0f, {640, 360}, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.bent)
        {
            area->Rot.SetSilently(180.0f);
            area->FlipH.SetSilently(true);
            area->Resolution.SetSilently({100, 50});
            area->CornerCacheStale = true;
        }
        controller->ClearSelection();
        area->SelectMode = 1;
        Frame();
        Frame();
        const size_t steps = undo->History().size();
        const glm::vec2 c0 = ScreenOf(output, *area, area->CornerCache[0]);
        ui.Click(ImVec2(c0.x + c.slot * 25.0f + 10.0f, c0.y - 30.0f + 10.0f), 0);
        EXPECT_FLOAT_EQ(area->Rot.Value(), c.rot);
        EXPECT_EQ(area->Resolution.Value(), c.size);
        EXPECT_EQ(area->UlDock.Value(), glm::ivec2(600, 500));
        EXPECT_EQ(area->FlipH.Value(), c.flipH);
        EXPECT_EQ(area->FlipV.Value(), c.flipV);
        EXPECT_EQ(area->UseLayout.Value(), c.useLayout);
        EXPECT_EQ(area->HasLayout(), c.hasLayout);
        EXPECT_EQ(undo->History().size(), steps + 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_FLOAT_EQ(area->Rot.Value(), c.bent ? 180.0f : 0.0f);
        EXPECT_EQ(area->Resolution.Value(), c.bent ? glm::ivec2(100, 50) : glm::ivec2(640, 360));
        EXPECT_EQ(area->FlipH.Value(), c.bent);
        EXPECT_TRUE(area->UseLayout.Value());
        EXPECT_TRUE(area->HasLayout()) << "the undo brings the layout back";
        if (c.bent)
        {
            area->Rot.SetSilently(0.0f);
            area->FlipH.SetSilently(false);
            area->Resolution.SetSilently({640, 360});
            area->CornerCacheStale = true;
        }
        undo->ClearHistory();
    }
}

// A pane's zoom read from a project is held to the range the wheel works in (1 to 48), and a
// value that is no finite number falls back to 2: the wheel can then zoom the pane again, where
// a zero zoom drew it at one point and one past 48 could never be wheeled back.
TEST_F(OutputMapsPaneTest, AStoredPaneZoomIsHeldToTheWheelsRange)
{
    Output();
    struct Case
    {
        const char* zoom;
        float expected;
    };
    const Case cases[] = {{"[0, 0]", 1.0f}, {"[-3, -3]", 1.0f}, {"[100, 100]", 48.0f}, {"[1e39, 1e39]", 2.0f}, {"[12.5, 12.5]", 12.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        rapidjson::Document doc;
        doc.Parse((std::string(R"({"Zoom": )") + c.zoom + "}").c_str());
        ASSERT_TRUE(doc.IsObject());
        controller->ReadJson(doc);
        EXPECT_FLOAT_EQ(controller->ContentZoom, c.expected);
        EXPECT_FLOAT_EQ(controller->OutputsZoom, c.expected);

        // One wheel step over the OUTPUTS pane changes its zoom by one level, towards the
        // middle of the range.
        const float before = controller->OutputsZoom;
        MouseTo(EmptyOutputsSpot());
        Frame();
        ImGui::GetIO().MouseWheel = before >= 48.0f ? -1.0f : 1.0f;
        Frame();
        ImGui::GetIO().MouseWheel = 0.0f;
        Frame();
        EXPECT_FLOAT_EQ(std::abs(controller->OutputsZoom - std::floor(before)), 1.0f) << "zoom after the wheel " << controller->OutputsZoom;
    }
}

// A touch pad or a smooth wheel reports a notch in parts: they add up to whole levels of the
// pane's zoom, and a frame's several notches zoom as many levels.
TEST_F(OutputMapsPaneTest, PartsOfAWheelNotchAddUpToWholeLevelsOfThePaneZoom)
{
    Output();
    controller->OutputsZoom = 8.0f;
    MouseTo(EmptyOutputsSpot());
    Frame();
    struct Turn
    {
        float wheel, zoom;
    };
    int turn = 0;
    for (const Turn t : {Turn{0.25f, 8}, Turn{0.25f, 8}, Turn{0.25f, 8}, Turn{0.25f, 9}, Turn{2.0f, 11},
                         Turn{-0.5f, 11}, Turn{-0.5f, 10}})
    {
        const glm::vec2 pan = controller->OutputsPan;
        const float zoom = controller->OutputsZoom;
        ImGui::GetIO().MouseWheel = t.wheel;
        Frame();
        ImGui::GetIO().MouseWheel = 0.0f;
        Frame();
        EXPECT_FLOAT_EQ(controller->OutputsZoom, t.zoom) << "turn " << turn;
        if (controller->OutputsZoom == zoom)
        {
            EXPECT_EQ(controller->OutputsPan, pan) << "turn " << turn;
        }
        ++turn;
    }
}

// A stored pan that is no finite number is refused and the pane keeps the pan it had; a far but
// finite one, and an extreme padding, are taken as stored, except a negative padding, which
// would lay a row's boxes over each other and is held to the settings field's least, 8. The
// window draws on either way.
TEST_F(OutputMapsPaneTest, AStoredPanThatIsNoFiniteNumberIsRefused)
{
    ContentSource* source = Source();
    source->AddAreaAt({0, 0}, {200, 100});
    Output();
    Output();
    const glm::vec2 home(-128.0f, -64.0f);
    struct Case
    {
        const char* section;
        glm::vec2 content, outputs;
        int32_t padding;
    };
    const Case cases[] = {
        {R"({"Pan.Content": [1e39, -1e39], "Pan.Output": [1e39, 5]})", home, home, 36},
        {R"({"Pan.Content": [-1e39, 5], "Pan.Output": [5, -1e39]})", home, home, 36},
        {R"({"Pan.Content": [1e30, -1e30], "Pan.Output": [1e9, 1e9]})", {1e30f, -1e30f}, {1e9f, 1e9f}, 36},
        {R"({"Padding": 2147483647})", home, home, 2147483647},
        {R"({"Padding": -2147483647})", home, home, 8},
        {R"({"Padding": -1})", home, home, 8},
        {R"({"Padding": 0})", home, home, 0},
        {R"({"Padding": 7})", home, home, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.section);
        controller->Padding = 36;
        controller->ContentPan = controller->OutputsPan = home;
        rapidjson::Document doc;
        doc.Parse(c.section);
        ASSERT_TRUE(doc.IsObject());
        controller->ReadJson(doc);
        EXPECT_EQ(controller->ContentPan, c.content);
        EXPECT_EQ(controller->OutputsPan, c.outputs);
        EXPECT_EQ(controller->Padding, c.padding);
        for (int i = 0; i < 3; ++i) Frame();
    }
}

// "Duplicate multiple" from an input area's menu opens its dialog with one copy and both
// offsets at the area's width; OK makes the copy one width to the right on the content and,
// fed by it, a copy of each output area showing the original one width further on the output,
// all in one undo step.
TEST_F(OutputMapsPaneTest, DuplicateMultipleCopiesTheAreaAndWhatShowsItOneWidthOnInOneStep)
{
    ContentSource* source = Source({1920, 1080});
    InputContentArea* input = source->AddAreaAt({100, 200}, {800, 400});
    VideoOutput* output = Output();
    Place(*output, *input, {50, 60}, {800, 400});
    PaneMenus ui([this] { Frame(); });
    Frame();
    Frame();
    undo->ClearHistory();
    // The middle of the area, clear of its arrow in the bottom-right corner.
    const glm::vec2 onInput =
        ScreenOf(source, *input, {input->RelRect.x + input->RelRect.z / 2.0f, input->RelRect.y + input->RelRect.w / 2.0f});
    ui.RightClick(onInput);
    ASSERT_TRUE(ui.PopupOpen("HandleVideoInputSubAreaContextMenu"));
    ASSERT_TRUE(ui.ChooseInTopPopup("Duplicate multiple"));
    Frame();
    ASSERT_TRUE(ui.PopupOpen("HandleVideoInputSubAreaDeepCopyContextMenu"));
    EXPECT_EQ(controller->Duplicate.count, 1);
    EXPECT_EQ(controller->Duplicate.sourceOffset, glm::ivec2(800, 0));
    EXPECT_EQ(controller->Duplicate.targetOffset, glm::ivec2(800, 0));

    // OK lies in the dialog's button row, a child of the dialog.
    ImGuiWindow* dialog = ui.TopPopup();
    ASSERT_NE(dialog, nullptr);
    ImGuiWindow* row = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == dialog && std::string(w->Name).find("active_dialog") != std::string::npos) row = w;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(ui.ChooseInTopPopup(row->GetID("OK"), true));
    Frame();
    EXPECT_FALSE(ui.PopupOpen("HandleVideoInputSubAreaDeepCopyContextMenu"));

    ASSERT_EQ(source->Areas.size(), 2u);
    InputContentArea* copy = source->Areas[1];
    EXPECT_EQ(copy->UlDock.Value(), glm::ivec2(900, 200));
    EXPECT_EQ(copy->Resolution.Value(), glm::ivec2(800, 400));
    ASSERT_EQ(output->Blocks.size(), 2u);
    EXPECT_EQ(output->Blocks[1]->InputArea, copy);
    EXPECT_EQ(output->Blocks[1]->UlDock.Value(), glm::ivec2(850, 60));
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(source->Areas.size(), 1u);
    EXPECT_EQ(output->Blocks.size(), 1u);
}

// OK in "Duplicate multiple" after the areas it was opened for have gone (removed by an undo or
// a peer while the dialog was up) duplicates nothing: the clipboard's earlier copy is neither
// pasted nor replaced.
TEST_F(OutputMapsPaneTest, DuplicateMultipleWithTheAreasGoneLeavesTheEarlierCopyOnTheClipboard)
{
    ContentSource* source = Source({1920, 1080});
    InputContentArea* input = source->AddAreaAt({100, 200}, {800, 400});
    InputContentArea* earlier = source->AddAreaAt({1000, 600}, {200, 100});
    VideoOutput* output = Output();
    Place(*output, *input, {50, 60}, {800, 400});
    PaneMenus ui([this] { Frame(); });
    Frame();
    Frame();
    // An earlier plain copy of the other area.
    earlier->SelectMode = 1;
    controller->Duplicate.count = -1;
    controller->CopySelectedAreas(true, false);
    earlier->SelectMode = 0;
    const std::string copied = GetClipboardText();
    ASSERT_NE(copied.find("OutputController"), std::string::npos);
    undo->ClearHistory();

    const glm::vec2 onInput =
        ScreenOf(source, *input, {input->RelRect.x + input->RelRect.z / 2.0f, input->RelRect.y + input->RelRect.w / 2.0f});
    ui.RightClick(onInput);
    ASSERT_TRUE(ui.ChooseInTopPopup("Duplicate multiple"));
    Frame();
    ASSERT_TRUE(ui.PopupOpen("HandleVideoInputSubAreaDeepCopyContextMenu"));
    // The area goes while the dialog is open, with what shows it, as a removal record does.
    output->RemoveArea(output->Blocks.front());
    source->Areas.erase(std::remove(source->Areas.begin(), source->Areas.end(), input), source->Areas.end());
    RemoveObject(input);
    ImGuiWindow* dialog = ui.TopPopup();
    ASSERT_NE(dialog, nullptr);
    ImGuiWindow* row = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == dialog && std::string(w->Name).find("active_dialog") != std::string::npos) row = w;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(ui.ChooseInTopPopup(row->GetID("OK"), true));
    Frame();
    Frame();

    EXPECT_EQ(source->Areas.size(), 1u);
    EXPECT_TRUE(output->Blocks.empty());
    EXPECT_EQ(GetClipboardText(), copied);
    EXPECT_TRUE(undo->History().empty());
}

// "Duplicate multiple" chosen, and the area it was chosen for goes (a peer's record or an undo)
// before the dialog opens on the next frame: the dialog takes its offsets from no gone area.
// The memory the area held is filled at once, as the next allocation of its size would.
TEST_F(OutputMapsPaneTest, DuplicateMultipleOpenedAfterItsAreaWentReadsNothingOfIt)
{
    ContentSource* source = Source({1920, 1080});
    InputContentArea* input = source->AddAreaAt({100, 200}, {800, 400});
    PaneMenus ui([this] { Frame(); });
    Frame();
    Frame();
    controller->Duplicate.sourceOffset = controller->Duplicate.targetOffset = glm::ivec2(128, 128);
    const glm::vec2 onInput =
        ScreenOf(source, *input, {input->RelRect.x + input->RelRect.z / 2.0f, input->RelRect.y + input->RelRect.w / 2.0f});
    ui.RightClick(onInput);
    ASSERT_TRUE(ui.ChooseInTopPopup("Duplicate multiple"));
    if (ui.PopupOpen("HandleVideoInputSubAreaDeepCopyContextMenu")) GTEST_SKIP() << "the dialog opened in the click's frame";
    ASSERT_TRUE(controller->OpenDuplicateDialog);
    source->Areas.erase(std::remove(source->Areas.begin(), source->Areas.end(), input), source->Areas.end());
    RemoveObject(input);
    void* reused = ::operator new(sizeof(InputContentArea));
    std::memset(reused, 0x5A, sizeof(InputContentArea));
    Frame();
    ::operator delete(reused);
    EXPECT_EQ(controller->Duplicate.sourceOffset, glm::ivec2(128, 128));
    EXPECT_EQ(controller->Duplicate.targetOffset, glm::ivec2(128, 128));
    EXPECT_EQ(controller->Duplicate.count, 1);
    Frame();
}

// The output-area menu of one area: "Create layout" makes the area's layout and opens its
// window, "Setup" opens it again once closed, "Delete layout" takes it away; each change is
// one undo step.
TEST_F(OutputMapsPaneTest, TheOutputAreaMenuCreatesOpensAndDeletesTheAreasLayout)
{
    ContentSource* source = Source({1920, 1080});
    InputContentArea* input = source->AddAreaAt({0, 0}, {960, 540});
    VideoOutput* output = Output();
    OutputContentArea* area = Place(*output, *input, {0, 0}, {960, 540});
    PaneMenus ui([this] { Frame(); });
    Frame();
    Frame();
    undo->ClearHistory();
    const glm::vec2 onArea =
        ScreenOf(output, *area, {area->RelRect.x + area->RelRect.z / 2.0f, area->RelRect.y + area->RelRect.w / 2.0f});
    auto layout = [&] { return dynamic_cast<ContentAreaWindowEditor*>(area->Layout); };

    ui.RightClick(onArea);
    ASSERT_TRUE(ui.PopupOpen("HandleVideoOutputSubAreaContextMenu"));
    ASSERT_TRUE(ui.ChooseInTopPopup("Create layout"));
    ASSERT_NE(layout(), nullptr);
    EXPECT_TRUE(layout()->open) << "the new layout's window opens";
    EXPECT_EQ(undo->History().size(), 1u);

    layout()->open = false;
    ui.Mouse(ImVec2(EmptyOutputsSpot().x, EmptyOutputsSpot().y));
    Frame();
    ui.RightClick(onArea);
    ASSERT_TRUE(ui.PopupOpen("HandleVideoOutputSubAreaContextMenu"));
    ASSERT_TRUE(ui.ChooseInTopPopup("Setup"));
    ASSERT_NE(layout(), nullptr);
    EXPECT_TRUE(layout()->open) << "Setup opens the window again";
    EXPECT_EQ(undo->History().size(), 1u) << "opening is no edit";
    EXPECT_TRUE(ui.PopupOpen("HandleVideoOutputSubAreaContextMenu")) << "Setup is a button: the menu stays";
    ImGui::GetIO().KeysDown[UiKey_Escape] = true;
    Frame();
    ImGui::GetIO().KeysDown[UiKey_Escape] = false;
    Frame();
    EXPECT_FALSE(ui.PopupOpen("HandleVideoOutputSubAreaContextMenu")) << "Escape closes it";

    ui.RightClick(onArea);
    ASSERT_TRUE(ui.PopupOpen("HandleVideoOutputSubAreaContextMenu"));
    ASSERT_TRUE(ui.ChooseInTopPopup("Delete layout"));
    EXPECT_EQ(area->Layout, nullptr);
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NE(layout(), nullptr) << "the undo brings the layout back";
}

TEST_F(OutputMapsPaneTest, AnInputAreaDroppedOnAnOutputIsPlacedByTheFreeSpace)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {960, 540});
    VideoOutput* output = Output();
    EXPECT_EQ(controller->DropInputArea(*input, *output, {0.2f, 0.1f})->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(controller->DropInputArea(*input, *output, {0.3f, 0.1f})->UlDock.Value(), glm::ivec2(960, 0));
    EXPECT_EQ(output->Blocks[1]->Letter, 'B');
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(output->Blocks.size(), 1u);
}
}  // namespace

namespace
{
class OutputMapsWindowTest : public vxtest::GlTest
{
};

TEST_F(OutputMapsWindowTest, TheRegisteredOutputMapsWindowBodyDrawsBothPanes)
{
    std::unique_ptr<UndoController> undo;
    Registrar registrar;
    VideoOutputController* c = nullptr;
    ASSERT_NO_FATAL_FAILURE(vxtest::StartRegisteredOutputs(undo, registrar, c));
    const Registrar::WindowEntry* body = nullptr;
    for (const Registrar::WindowEntry& entry : registrar.WindowBodies())
        if (entry.window == Window_OutputMaps) body = &entry;
    ASSERT_NE(body, nullptr) << "the \"OUTPUT MAPS\" window has a body";

    auto* object = CreateObjectWithNewId<TestContentObject>(glm::ivec2(1920, 1080));
    ContentSource* source = c->AddContentSourceFor(object);
    VideoOutput* output = c->AddVideoOutput(1920, 1080);
    CreateHeadlessUiContext();
    for (int i = 0; i < 2; ++i)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 720));
        ImGui::Begin("OUTPUT MAPS");
        body->draw();
        ImGui::End();
        ImGui::Render();
    }
    EXPECT_EQ(c->DrawnPositions.count(source), 1u);
    EXPECT_EQ(c->DrawnPositions.count(output), 1u);
    ImGui::DestroyContext();
    UnregisterOutputs();
    ReleaseAllObjects();
    SetUndoController(nullptr);
}
}  // namespace

namespace
{
TEST(PhysicalOutputs, DisplaysAreDrawnAtOneScaleAndNothingWithoutDisplays)
{
    const std::vector<DisplayInfo> two{{0, 0, 1920, 1080, 60}, {1920, 0, 3840, 1080, 60}};
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(two, {10.0f, 20.0f}, 400.0f);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], glm::vec4(10.0f, 20.0f, 210.0f, 132.5f));
    EXPECT_EQ(boxes[1], glm::vec4(210.0f, 20.0f, 410.0f, 132.5f));
    EXPECT_TRUE(PhysicalOutputBoxes({}, {0.0f, 0.0f}, 400.0f).empty());
    EXPECT_TRUE(PhysicalOutputBoxes({{5, 5, 5, 5, 60}}, {0.0f, 0.0f}, 400.0f).empty()) << "no width, no division";
    EXPECT_TRUE(PhysicalOutputBoxes(two, {0.0f, 0.0f}, 0.0f).empty());
}

TEST_F(OutputMapsPaneTest, AnInputAreaDroppedOnADisplayGetsAMappedOutputOfItsSizeInOneStep)
{
    vxtest::TestMachine local("10.0.0.1");
    MachineEntryList() = {&local};
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {1280, 720});
    controller->DropOnDisplay(*input, &local, DisplayInfo{1920, 0, 3840, 1080, 60});
    ASSERT_EQ(controller->Outputs.size(), 1u);
    VideoOutput* output = controller->Outputs[0];
    EXPECT_EQ(output->Resolution.Value(), glm::ivec2(1280, 720));
    EXPECT_EQ(output->Position.Value(), glm::ivec2(1920, 0));
    EXPECT_TRUE(output->Mapped.Value());
    EXPECT_EQ(output->Owner.Value(), &local);
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0]->InputArea, input);

    VideoOutput* matching = controller->CreateAndMapMatchingOutput(&local, DisplayInfo{0, 0, 1920, 1200, 60});
    EXPECT_EQ(matching->Resolution.Value(), glm::ivec2(1920, 1200));
    EXPECT_TRUE(matching->Mapped.Value());

    // A canvas's whole picture dropped with Shift: an output of the canvas's size as it is now
    // (not as its whole area last noted it), its one area 'A', bound and opening, in one step
    // that undo takes back whole.
    auto* canvas = static_cast<TestContentObject*>(source->Object);
    canvas->resolution = {3840, 2160};
    IsShiftDown = true;
    controller->DropOnDisplay(*source->DefaultArea, &local, DisplayInfo{0, 0, 1920, 1080, 60});
    IsShiftDown = false;
    ASSERT_EQ(controller->Outputs.size(), 3u);
    VideoOutput* whole = controller->Outputs.back();
    EXPECT_EQ(whole->Resolution.Value(), glm::ivec2(3840, 2160));
    ASSERT_EQ(whole->Blocks.size(), 1u);
    EXPECT_EQ(whole->Blocks[0]->Letter, 'A');
    EXPECT_TRUE(whole->Mapped.Value());
    EXPECT_TRUE(whole->Bound.Value());
    EXPECT_TRUE(whole->RequestOpenWindow);
    const uint32_t wholeId = whole->VXId();
    ASSERT_TRUE(undo->Undo());
    controller->DeleteMarkedOutputs();  // the frame's housekeeping deletes what undo marked
    EXPECT_EQ(FindObjectById(wholeId), nullptr);
    EXPECT_EQ(controller->Outputs.size(), 2u);
    MachineEntryList().clear();
}
}  // namespace

namespace
{
TEST_F(OutputMapsPaneTest, DraggingASourcesArrowOntoAnOutputMapsItsWholePictureThere)
{
    ContentSource* source = Source({1920, 1080});
    VideoOutput* output = Output({1920, 1080});
    Frame();
    Frame();
    // The default area's arrow sits right-aligned just below the source's rectangle.
    const InputContentArea& whole = *source->DefaultArea;
    const glm::vec2 arrow = controller->DrawnPositions.at(source) + whole.ViewScale + glm::vec2(-10.0f, 10.0f);
    const glm::vec2 target = controller->DrawnPositions.at(output) + glm::vec2(20.0f, 20.0f);
    DragInSteps(arrow, target, 6);
    Frame();
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0]->InputArea, source->DefaultArea);
    EXPECT_EQ(output->Blocks[0]->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(output->Blocks[0]->Resolution.Value(), glm::ivec2(1920, 1080));
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(output->Blocks.empty());
}

// An output's arrow, right of its top-right corner: dropped on a source it maps the whole output
// there (a new input area of the output's size at the source's top-left corner, shown over the
// whole output) as one undo step; released where it was pressed it opens the output's
// inspector, which Escape closes.
TEST_F(OutputMapsPaneTest, AnOutputsArrowMapsTheWholeOutputOnASourceOrOpensItsInspector)
{
    ContentSource* source = Source({3840, 2160});
    VideoOutput* output = Output({1920, 1080});
    Frame();
    Frame();
    ASSERT_NE(output->RootBlock, nullptr);
    const glm::vec2 arrow = controller->DrawnPositions.at(output) + glm::vec2(output->RootBlock->ViewScale.x + 10.0f, 10.0f);
    const glm::vec2 target = controller->DrawnPositions.at(source) + source->DefaultArea->ViewScale * 0.5f;
    MouseTo(arrow);
    Frame();
    Button(true);
    Frame();
    for (int i = 1; i <= 6; ++i)
    {
        MouseTo(arrow + (target - arrow) * (static_cast<float>(i) / 6.0f));
        Frame();
    }
    const size_t steps = undo->History().size();
    Button(false);
    Frame();
    Frame();
    ASSERT_EQ(source->Areas.size(), 1u);
    EXPECT_EQ(source->Areas[0]->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(source->Areas[0]->Resolution.Value(), glm::ivec2(1920, 1080));
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0]->InputArea, source->Areas[0]);
    EXPECT_EQ(output->Blocks[0]->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(output->Blocks[0]->Resolution.Value(), glm::ivec2(1920, 1080));
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(source->Areas.empty());
    EXPECT_TRUE(output->Blocks.empty());

    // A click without a drag: the inspector opens, and Escape closes it.
    MouseTo(EmptyOutputsSpot());
    Frame();
    Frame();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    MouseTo(arrow);
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    Frame();
    EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    EXPECT_TRUE(source->Areas.empty());
    EXPECT_TRUE(output->Blocks.empty());
    Key(ImGui::GetKeyIndex(ImGuiKey_Escape), true);
    Frame();
    Key(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    Frame();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
}

TEST_F(OutputMapsPaneTest, AShiftDragOnASourceCutsANewInputAreaEitherWay)
{
    ContentSource* source = Source({1920, 1080});
    Frame();
    const glm::vec2 at = controller->DrawnPositions.at(source);
    const glm::vec2 scale = source->DefaultArea->ViewScale / glm::vec2(1920.0f, 1080.0f);
    // From (480, 270) to (1440, 810) in source pixels, dragged right-down and then left-up.
    const glm::vec2 a = at + glm::vec2(480.0f, 270.0f) * scale, b = at + glm::vec2(1440.0f, 810.0f) * scale;
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
    {
        IsShiftDown = true;
        Drag(from, to - from);
        IsShiftDown = false;
    }
    ASSERT_EQ(source->Areas.size(), 2u);
    // The mouse moves in whole screen pixels, 12 source pixels at this zoom.
    EXPECT_EQ(source->Areas[0]->UlDock.Value(), source->Areas[1]->UlDock.Value());
    EXPECT_EQ(source->Areas[0]->Resolution.Value(), source->Areas[1]->Resolution.Value());
    EXPECT_NEAR(source->Areas[0]->UlDock.Value().x, 480, 12);
    EXPECT_NEAR(source->Areas[0]->UlDock.Value().y, 270, 12);
    EXPECT_NEAR(source->Areas[0]->Resolution.Value().x, 960, 24);
    EXPECT_NEAR(source->Areas[0]->Resolution.Value().y, 540, 24);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(source->Areas.size(), 1u);
}

// With Alt held, a press on a cut area takes the area itself along instead of moving it: let go
// over an output, the output shows it, as one undo step, and the area stays where it was.
TEST_F(OutputMapsPaneTest, AnAltDragCarriesAnInputAreaToAnOutputWithoutMovingIt)
{
    ContentSource* source = Source({1920, 1080});
    InputContentArea* cut = source->AddAreaAt({0, 0}, {960, 540});
    VideoOutput* output = Output({1920, 1080});
    MouseTo({5.0f, 5.0f});
    Frame();
    Frame();
    const glm::vec2 from = ScreenOf(source, *cut, {0.2f, 0.2f});
    const glm::vec2 to = controller->DrawnPositions.at(output) + glm::vec2(10.0f, 10.0f);
    IsAltDown = true;
    DragInSteps(from, to, 6);
    IsAltDown = false;
    Frame();
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0]->InputArea, cut);
    EXPECT_EQ(output->Blocks[0]->Resolution.Value(), glm::ivec2(960, 540));
    EXPECT_EQ(cut->UlDock.Value(), glm::ivec2(0, 0)) << "the carried area is not moved";
    EXPECT_EQ(cut->SelectMode, 0) << "nor selected";
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(output->Blocks.empty());
    EXPECT_EQ(source->Areas.size(), 1u);
}

// A drag with the middle button pans the pane under the mouse by the mouse's movement, the other
// pane staying where it is.
TEST_F(OutputMapsPaneTest, AMiddleDragPansThePaneUnderTheMouse)
{
    ContentSource* source = Source({1920, 1080});
    Output();
    MouseTo({5.0f, 5.0f});
    Frame();
    Frame();
    const glm::vec2 objectsSpot = controller->DrawnPositions.at(source) - glm::vec2(60.0f, 30.0f);
    const struct
    {
        const char* pane;
        glm::vec2 at;
        glm::vec2 VideoOutputController::*pan;
        glm::vec2 VideoOutputController::*other;
    } cases[] = {{"OUTPUTS", EmptyOutputsSpot(), &VideoOutputController::OutputsPan, &VideoOutputController::ContentPan},
                 {"OBJECTS", objectsSpot, &VideoOutputController::ContentPan, &VideoOutputController::OutputsPan}};
    const glm::vec2 move(40.0f, -24.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pane);
        const glm::vec2 pan = controller->*c.pan, other = controller->*c.other;
        MouseTo(c.at);
        Frame();
        ImGui::GetIO().MouseDown[2] = true;
        Frame();
        MouseTo(c.at + move);
        Frame();
        ImGui::GetIO().MouseDown[2] = false;
        Frame();
        EXPECT_EQ(controller->*c.pan, pan - move);
        EXPECT_EQ(controller->*c.other, other);
    }
}

// F over a pane, or "Return home" in the pane's own menu, puts that pane back at its home view
// (pan -128, -64 at zoom 2) and leaves the other pane where it was; the menu closes.
TEST_F(OutputMapsPaneTest, FOrReturnHomeBringsThePaneUnderTheMouseHome)
{
    ContentSource* source = Source({1920, 1080});
    Output();
    PaneMenus ui([this] { Frame(); });
    MouseTo({5.0f, 5.0f});
    Frame();
    Frame();
    const glm::vec2 objectsSpot = controller->DrawnPositions.at(source) - glm::vec2(60.0f, 30.0f);
    const struct
    {
        const char* what;
        bool outputsPane;
        bool byMenu;
    } cases[] = {{"F over OUTPUTS", true, false},
                 {"F over OBJECTS", false, false},
                 {"Return home on OUTPUTS", true, true},
                 {"Return home on OBJECTS", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both panes away from home; the spot is where the pane is whatever its view.
        controller->ContentPan = {300.0f, 40.0f};
        controller->OutputsPan = {-20.0f, 90.0f};
        controller->ContentZoom = 7.0f;
        controller->OutputsZoom = 5.0f;
        const glm::vec2 at = c.outputsPane ? EmptyOutputsSpot() : glm::vec2(objectsSpot.x, 40.0f);
        MouseTo(at);
        Frame();
        if (c.byMenu)
        {
            ui.RightClick(at);
            const char* menu = c.outputsPane ? "output_window_context_menu" : "contents_window_context_menu";
            ASSERT_TRUE(ui.PopupOpen(menu));
            ASSERT_TRUE(ui.ChooseInTopPopup("Return home"));
            EXPECT_FALSE(ui.PopupOpen(menu));
        }
        else
        {
            Key(KeyCode_A + ('f' - 'a'), true);
            Frame();
            Key(KeyCode_A + ('f' - 'a'), false);
            Frame();
        }
        const glm::vec2 homed = c.outputsPane ? controller->OutputsPan : controller->ContentPan;
        const float homedZoom = c.outputsPane ? controller->OutputsZoom : controller->ContentZoom;
        EXPECT_EQ(homed, glm::vec2(-128.0f, -64.0f));
        EXPECT_EQ(homedZoom, 2.0f);
        EXPECT_EQ(c.outputsPane ? controller->ContentPan : controller->OutputsPan,
                  c.outputsPane ? glm::vec2(300.0f, 40.0f) : glm::vec2(-20.0f, 90.0f));
        EXPECT_EQ(c.outputsPane ? controller->ContentZoom : controller->OutputsZoom, c.outputsPane ? 7.0f : 5.0f);
    }
}
}  // namespace

namespace
{
TEST_F(OutputMapsPaneTest, AnOutputsWarningsNameWhatKeepsItFromShowingAsPlanned)
{
    vxtest::TestMachine local("10.0.0.1");
    vxtest::TestMachine peer("10.0.0.2", MachineRole_Secondary, 0);
    MachineEntryList() = {&local, &peer};
    ContentSource* source = Source();
    VideoOutput* output = Output();
    Place(*output, *source->DefaultArea, {0, 0}, {1920, 1080});
    output->TopMost.SetSilently(true);
    EXPECT_EQ(controller->OutputWarnings(*output), 0) << "no owner, always on top";

    output->Owner.SetSilently(&peer);
    EXPECT_EQ(controller->OutputWarnings(*output), 1) << "the peer's data connection is down";
    peer.connection = kDataConnectionConnected;
    EXPECT_EQ(controller->OutputWarnings(*output), 0);

    output->Override.SetSilently(3);
    output->Freeze.SetSilently(true);
    output->TopMost.SetSilently(false);
    source->Object->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    source->Object->WorkOn.SetSilently({"10.0.0.1"});
    EXPECT_EQ(controller->OutputWarnings(*output), 2 | 4 | 8 | 16);
    MachineEntryList().clear();
}

// The warnings drawn: a striped strip under the output's box whose tooltip shows as soon as the
// pointer is on it, "Warning" over one line for each warning, and none while it is elsewhere.
TEST_F(OutputMapsPaneTest, AnOutputsWarningStripNamesItsWarningsAsSoonAsThePointerIsOnIt)
{
    ImGui::GetIO().DisplaySize = ImVec2(1280, 1400);  // the output's row within the pane
    ContentSource* source = Source();
    VideoOutput* output = Output();
    Place(*output, *source->DefaultArea, {0, 0}, {1920, 1080});
    output->TopMost.SetSilently(false);
    ASSERT_EQ(controller->OutputWarnings(*output), 16);
    MouseTo(EmptyOutputsSpot());
    Frame();
    Frame();
    EXPECT_EQ(LastTooltipText(), "") << "the pointer is elsewhere";
    ASSERT_TRUE(output->RootBlock);
    const glm::vec2 at = controller->DrawnPositions.at(output);
    const glm::vec2 box = output->RootBlock->ViewScale;
    MouseTo({at.x + box.x / 2.0f, at.y + box.y + 6.0f});
    Frame();
    Frame();
    const std::string text = LastTooltipText();
    EXPECT_EQ(text.rfind("Warning\n", 0), 0u) << text;
    EXPECT_NE(text.find("Always on top is disabled"), std::string::npos) << text;
    EXPECT_EQ(text.find("Output frozen"), std::string::npos) << text;
}

// The strip is the shared stripe texture under the output's box, tinted in the warning colour,
// its scale kept up to 960 px of box width and stretched beyond; an output without a warning
// has none.
TEST_F(OutputMapsPaneTest, AnOutputsWarningStripShowsTheStripeTextureUnderTheBox)
{
    // The default pictures belong to this test's context.
    const bool ownDefaults = !DefaultTextures().StripeTexture;
    if (ownDefaults) CreateBasicTextures();
    const unsigned stripes = DefaultTextures().StripeTexture->GetId();
    ImGui::GetIO().DisplaySize = ImVec2(2400, 1600);
    ContentSource* source = Source();
    VideoOutput* output = Output();
    Place(*output, *source->DefaultArea, {0, 0}, {1920, 1080});
    struct Case
    {
        float zoom;
        bool topMost;
        float u;  // the texture coordinate at the strip's right end; < 0: no strip
    };
    // 1920 px at zoom 2 are drawn 160 px wide, at zoom 18 1440 px.
    const Case cases[] = {{2.0f, false, 160.0f / 960.0f}, {18.0f, false, 1.0f}, {2.0f, true, -1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << (c.topMost ? ", on top" : ""));
        controller->OutputsZoom = c.zoom;
        output->TopMost.SetSilently(c.topMost);
        MouseTo(EmptyOutputsSpot());
        Frame();
        Frame();
        const std::vector<vxtest::DrawnImageQuad> drawn = vxtest::DrawnImageQuads(stripes);
        if (c.u < 0.0f)
        {
            ASSERT_EQ(controller->OutputWarnings(*output), 0);
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        const glm::vec2 at = controller->DrawnPositions.at(output);
        const glm::vec2 box = output->RootBlock->ViewScale;
        const vxtest::DrawnImageQuad& strip = drawn[0];
        EXPECT_NEAR(strip.min.x, at.x, 0.5f);
        EXPECT_NEAR(strip.max.x, at.x + box.x, 0.5f);
        EXPECT_NEAR(strip.min.y, at.y + box.y, 0.5f);
        EXPECT_NEAR(strip.max.y, at.y + box.y + 12.0f, 0.5f);
        EXPECT_FLOAT_EQ(strip.uvMin.x, 0.0f);
        EXPECT_FLOAT_EQ(strip.uvMin.y, 0.0f);
        EXPECT_NEAR(strip.uvMax.x, c.u, 1e-4f);
        EXPECT_FLOAT_EQ(strip.uvMax.y, 1.0f);
        EXPECT_EQ(strip.tint, PaletteColorU32(13));
    }
    if (ownDefaults) ReleaseDefaultTextures();
}
}  // namespace

namespace
{
TEST_F(OutputMapsPaneTest, CreateNewFromTheInputAreaMenuMakesAnOutputShowingTheAreaWhole)
{
    ContentSource* source = Source({3840, 2160});
    InputContentArea* input = source->AddAreaAt({100, 100}, {1280, 720});
    VideoOutput* output = controller->AddOutputForArea(*input);
    ASSERT_EQ(controller->Outputs.size(), 1u);
    EXPECT_EQ(output->Resolution.Value(), glm::ivec2(1280, 720));
    EXPECT_STREQ(output->Name.Text(), "Video output 1");
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0]->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(output->Blocks[0]->Resolution.Value(), glm::ivec2(1280, 720));
    // A default area gives an output of the whole object's size.
    EXPECT_EQ(controller->AddOutputForArea(*source->DefaultArea)->Resolution.Value(), glm::ivec2(3840, 2160));

    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    controller->FrameHousekeeping();
    EXPECT_TRUE(controller->Outputs.empty());
}
}  // namespace

// A canvas is a content object of the output maps like any other: listed, it is drawn on the
// OBJECTS pane and its whole picture goes onto an output by its arrow. Its entry stays its own:
// the output maps neither save it among their inputs nor outlive it.
TEST_F(OutputMapsPaneTest, ACanvasIsListedAndItsArrowPutsItOnAnOutputDirectly)
{
    auto* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(1920, 1080));
    ContentSource* source = controller->AddContentSourceFor(canvas);
    ASSERT_NE(source, nullptr) << "a canvas is refused";
    EXPECT_EQ(source, canvas->SourceEntry) << "the canvas's own entry is the one listed";
    EXPECT_EQ(controller->AddContentSourceFor(canvas), nullptr) << "listed once";
    VideoOutput* output = Output({1920, 1080});
    Frame();
    Frame();
    ASSERT_TRUE(controller->DrawnPositions.count(source)) << "the OBJECTS pane does not show the canvas";
    const InputContentArea& whole = *source->DefaultArea;
    const glm::vec2 arrow = controller->DrawnPositions.at(source) + whole.ViewScale + glm::vec2(-10.0f, 10.0f);
    const glm::vec2 target = controller->DrawnPositions.at(output) + glm::vec2(20.0f, 20.0f);
    DragInSteps(arrow, target, 6);
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0]->InputArea, source->DefaultArea);

    std::string text;
    JsonWriter w(text);
    controller->WriteJson(w);
    rapidjson::Document saved;
    saved.Parse(text.c_str());
    ASSERT_TRUE(saved.IsObject() && saved["Inputs"].IsArray());
    EXPECT_EQ(saved["Inputs"].Size(), 0u) << "the canvas saves its own areas";

    // The canvas goes as the stage removes objects (the removal notice, which the output maps'
    // registration hands to the controller, then the object): its entry leaves the list, and
    // the areas that showed it go with it.
    controller->OnObjectRemoved(RemovalPayload(canvas));
    RemoveObject(canvas);
    EXPECT_TRUE(controller->ContentSources.empty());
    EXPECT_TRUE(output->Blocks.empty());
    Frame();
}

namespace
{
// An object taken off the output maps leaves the OBJECTS pane, and a band drawn where it stood
// (now the next object's place) selects only what is shown there: Delete then keeps the hidden
// object's areas and what shows them on the output.
TEST_F(OutputMapsPaneTest, ABandNeverSelectsTheAreasOfAnObjectTakenOffTheOutputMaps)
{
    ContentSource* hidden = Source();
    ContentSource* next = Source();
    InputContentArea* hiddenCut = hidden->AddAreaAt({0, 0}, {960, 540});
    InputContentArea* nextCut = next->AddAreaAt({0, 0}, {960, 540});
    VideoOutput* output = Output();
    OutputContentArea* shown = Place(*output, *hiddenCut, {0, 0}, {960, 540});
    MouseTo({5.0f, 5.0f});
    Frame();
    Frame();
    const glm::vec2 where = controller->DrawnPositions.at(hidden);
    hidden->Object->ShownInOutputMaps = false;
    Frame();
    ASSERT_EQ(controller->DrawnPositions.at(next), where) << "the next object moves into the hidden one's place";

    // A band from the empty space above and left of the sources over their top-left corners.
    MouseTo(where - glm::vec2(60.0f, 30.0f));
    Frame();
    Button(true);
    Frame();
    MouseTo(where + glm::vec2(10.0f, 10.0f));
    Frame();
    Button(false);
    Frame();
    EXPECT_EQ(nextCut->SelectMode, 1) << "the shown object's area under the band";
    EXPECT_EQ(hiddenCut->SelectMode, 0) << "the hidden object's area";

    Key(KeyCode_Delete, true);
    Frame();
    Key(KeyCode_Delete, false);
    Frame();
    EXPECT_TRUE(next->Areas.empty());
    ASSERT_EQ(hidden->Areas.size(), 1u);
    EXPECT_EQ(hidden->Areas[0], hiddenCut);
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0], shown);
}
}  // namespace

// The OBJECTS pane lists the scene's folders as a tree: a folder hidden in the output maps
// hides its objects and those of every folder under it, as the band already leaves them.
TEST_F(OutputMapsPaneTest, AHiddenFolderHidesTheObjectsOfItsSubFolders)
{
    ContentSource* loose = Source();
    ContentSource* nested = Source();
    auto* top = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    auto* sub = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    sub->Parent.SetSilently(top);
    top->Collections.Items().push_back(sub);
    ObjectCollectionList().push_back(top);
    ObjectCollectionList().push_back(sub);
    nested->Object->Collection.SetSilently(sub);
    sub->Children.Items().push_back(nested->Object);

    const struct
    {
        bool top, sub, object, drawn;
    } cases[] = {
        {true, true, true, true},
        {false, true, true, false},
        {true, false, true, false},
        {true, true, false, false},
    };
    MouseTo({5.0f, 5.0f});
    for (const auto& c : cases)
    {
        top->ShownInOutputMaps = c.top;
        sub->ShownInOutputMaps = c.sub;
        nested->Object->ShownInOutputMaps = c.object;
        Frame();
        SCOPED_TRACE(testing::Message() << "folder " << c.top << ", sub-folder " << c.sub << ", object " << c.object);
        EXPECT_EQ(controller->DrawnPositions.count(nested) == 1, c.drawn);
        EXPECT_EQ(controller->DrawnPositions.count(loose), 1u) << "an object in no folder is drawn";
    }
    // Shown, the sub-folder's row comes below its folder's, and the loose object's "Root" row
    // below both.
    top->ShownInOutputMaps = sub->ShownInOutputMaps = nested->Object->ShownInOutputMaps = true;
    Frame();
    EXPECT_LT(controller->DrawnPositions.at(nested).y, controller->DrawnPositions.at(loose).y);

    // A group's child has no folder of its own and is drawn in the "Root" row, but it goes with
    // the folder its group is listed in: hidden there, it is not drawn and its areas leave the
    // selection.
    ContentSource* child = Source();
    InputContentArea* childCut = child->AddAreaAt({0, 0}, {960, 540});
    AttachActorToParent(child->Object, nested->Object, false);
    ASSERT_EQ(child->Object->Collection.Value(), nullptr);
    const struct
    {
        bool top, sub, drawn;
    } childCases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : childCases)
    {
        top->ShownInOutputMaps = c.top;
        sub->ShownInOutputMaps = c.sub;
        childCut->SelectMode = 1;
        Frame();
        SCOPED_TRACE(testing::Message() << "child: folder " << c.top << ", sub-folder " << c.sub);
        EXPECT_EQ(ShownInOutputMap(child->Object), c.drawn);
        EXPECT_EQ(controller->DrawnPositions.count(child) == 1, c.drawn);
        EXPECT_EQ(childCut->SelectMode, c.drawn ? 1 : 0) << "a hidden object's areas leave the selection";
    }
    top->ShownInOutputMaps = sub->ShownInOutputMaps = true;
    child->Object->DetachFromParent();

    nested->Object->Collection.SetSilently(nullptr);
    sub->Children.Items().clear();
    top->Collections.Items().clear();
    ObjectCollectionList().clear();
}

// The menu of an object's default area offers what the object itself does with its picture
// (a canvas's "Export texture"), where a cut area's menu offers the area's own edits.
TEST_F(OutputMapsPaneTest, ADefaultAreasMenuOffersItsObjectsOwnActions)
{
    auto* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(1920, 1080));
    ContentSource* source = controller->AddContentSourceFor(canvas);
    ASSERT_NE(source, nullptr);
    InputContentArea* cut = source->AddAreaAt({960, 540}, {640, 360});
    PaneMenus ui([this] { Frame(); });
    Frame();
    Frame();
    const struct
    {
        const char* name;
        glm::vec2 at;
        bool objectActions;
    } cases[] = {
        {"default area", controller->DrawnPositions.at(source) + glm::vec2(3.0f, 60.0f), true},
        {"cut area", ScreenOf(source, *cut, {cut->RelRect.x + cut->RelRect.z / 2.0f, cut->RelRect.y + cut->RelRect.w / 2.0f}),
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui.RightClick(c.at);
        ASSERT_TRUE(ui.PopupOpen("HandleVideoInputSubAreaContextMenu"));
        EXPECT_EQ(ui.ChooseInTopPopup("Export texture", false), c.objectActions);
        EXPECT_EQ(ui.ChooseInTopPopup("Duplicate", false), !c.objectActions);
        Key(KeyCode_Escape, true);
        Frame();
        Key(KeyCode_Escape, false);
        Frame();
        ASSERT_FALSE(ui.PopupOpen("HandleVideoInputSubAreaContextMenu"));
    }
}

// "Add discovered:" offers only sizes an output can take: a display a peer reports with its
// edges the wrong way round, or edges at the two ends of the integer range (across or down),
// names no size, and its extent is measured without overflowing.
TEST_F(OutputMapsPaneTest, AddDiscoveredLeavesOutDisplaysOfNoUsableSize)
{
    StandInMachineEntry local, peer;
    MachineEntryList() = {&local, &peer};
    DefaultClusterLink().enabled = true;
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out.push_back({0, 0, 1920, 1080, 60});
        return true;
    };
    controller->EnumerateDisplays();
    GetVideoOutputControllerHooks().enumerateDisplays = nullptr;
    peer.SetReportedDisplays({{INT32_MIN, 0, INT32_MAX, 1080, 60},
                             {0, INT32_MIN, 1280, INT32_MAX, 60},
                             {500, 0, 100, 1080, 60},
                             {0, 0, 1280, 800, 60}},
                            0);
    PaneMenus ui([this] { Frame(); });
    Frame();

    ui.RightClick(EmptyOutputsSpot());
    ASSERT_TRUE(ui.PopupOpen("output_window_context_menu"));
    EXPECT_TRUE(ui.ChooseInTopPopup("1280 x 800 px##1;discovered"));
    ASSERT_FALSE(controller->Outputs.empty());
    EXPECT_EQ(controller->Outputs.back()->Resolution.Value(), glm::ivec2(1280, 800));
    for (const VideoOutput* o : controller->Outputs)
        EXPECT_EQ(o->Resolution.Value(), glm::ivec2(1280, 800)) << "an output of another size was made";

    DefaultClusterLink().enabled = false;
    MachineEntryList().clear();
}

// With the cluster on, each machine's row of outputs is headed in the machine's own colour.
TEST_F(OutputMapsPaneTest, EachMachinesRowIsHeadedInTheMachinesColour)
{
    StandInMachineEntry local, peer;
    local.SetEditColor({1.0f, 0.0f, 0.0f});
    peer.SetEditColor({0.0f, 1.0f, 0.0f});
    peer.SetRole(MachineRole_Secondary);
    MachineEntryList() = {&local, &peer};
    DefaultClusterLink().enabled = true;
    Frame();
    auto drawn = [](ImU32 colour) {
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour) return true;
        return false;
    };
    EXPECT_TRUE(drawn(IM_COL32(255, 0, 0, 255))) << "the local machine's row";
    EXPECT_TRUE(drawn(IM_COL32(0, 255, 0, 255))) << "the peer's row";
    DefaultClusterLink().enabled = false;
    MachineEntryList().clear();
}

// A press and release on an area or on one of its handles without a move changes nothing and
// leaves the history as it was.
TEST_F(OutputMapsPaneTest, APressAndReleaseWithoutAMoveLeavesNoUndoEntry)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {400, 200});
    VideoOutput* output = Output();
    OutputContentArea* area = Place(*output, *input, {300, 300}, {400, 200});
    Frame();
    area->SelectMode = 1;
    Frame();
    const size_t steps = undo->History().size();
    struct Case
    {
        const char* what;
        glm::vec2 relative;
    } cases[] = {{"area point", {area->RelRect.x + 0.05f, area->RelRect.y + 0.05f}},
                 {"vertex handle", area->CornerCache[2]},
                 {"edge handle", (area->CornerCache[1] + area->CornerCache[2]) * 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Drag(ScreenOf(output, *area, c.relative), {0.0f, 0.0f});
        EXPECT_EQ(area->UlDock.Value(), glm::ivec2(300, 300));
        EXPECT_EQ(area->Resolution.Value(), glm::ivec2(400, 200));
        EXPECT_EQ(undo->History().size(), steps);
        EXPECT_NE(area->SelectMode, 0);
    }
}

// Of three selected areas of one output, a vertex drag resizes the grabbed one only; all three
// take the handle's mode until one is grabbed by its area point again.
TEST_F(OutputMapsPaneTest, AVertexDragOfOneOfThreeSelectedAreasResizesThatOneOnly)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {300, 200});
    VideoOutput* output = Output();
    OutputContentArea* a = Place(*output, *input, {100, 100}, {300, 200});
    OutputContentArea* b = Place(*output, *input, {700, 100}, {300, 200});
    OutputContentArea* c = Place(*output, *input, {1300, 100}, {300, 200});
    Frame();
    a->SelectMode = b->SelectMode = c->SelectMode = 1;
    Frame();
    IsControlDown = true;  // no snapping
    Drag(ScreenOf(output, *b, b->CornerCache[2]), {10.0f, 5.0f});
    IsControlDown = false;
    EXPECT_EQ(b->UlDock.Value(), glm::ivec2(700, 100));
    EXPECT_EQ(b->Resolution.Value(), glm::ivec2(420, 260));
    for (OutputContentArea* other : {a, c})
    {
        EXPECT_EQ(other->Resolution.Value(), glm::ivec2(300, 200));
        EXPECT_EQ(other->SelectMode, AreaHandle_BottomRight);
    }
    EXPECT_EQ(b->SelectMode, AreaHandle_BottomRight);
}

// Two overlapping input areas: the moving one takes the press, else the later one in the list.
TEST_F(OutputMapsPaneTest, OfTwoOverlappingInputAreasTheSelectedOneElseTheLaterOneTakesThePress)
{
    ContentSource* source = Source();
    InputContentArea* first = source->AddAreaAt({100, 100}, {400, 400});
    InputContentArea* second = source->AddAreaAt({200, 200}, {400, 400});
    Output();
    Frame();
    Frame();
    const glm::vec2 overlap = ScreenOf(source, *first, glm::vec2(300.0f, 300.0f) / first->OwnerResolution);
    MouseTo(overlap);
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_EQ(second->SelectMode, 1);
    EXPECT_EQ(first->SelectMode, 0);

    controller->ClearSelection();
    first->SelectMode = 1;
    Frame();
    Button(true);
    Frame();
    Button(false);
    Frame();
    EXPECT_EQ(first->SelectMode, 1);
    EXPECT_EQ(second->SelectMode, 0);
}

// A source that this machine does not render (its machine list names others) shows the
// not-here icon in the middle of its rectangle; one that runs here, or is drawn too small for
// the icon, shows none.
TEST_F(OutputMapsPaneTest, ASourceThatRunsElsewhereShowsTheNotHereIcon)
{
    const ImTextureID atlas = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(4242));
    IconAtlasTexture = atlas;
    ContentSource* source = Source({1920, 1080});
    source->Object->CapabilityFlags |= CapabilityFlags_RunOnMachines;
    Output();
    // The icon's quads in the last frame whose middle lies in the box.
    auto iconsIn = [&](glm::vec2 lo, glm::vec2 hi) {
        int count = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l)
        {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer)
            {
                if (cmd.TextureId != atlas || cmd.ElemCount < 6) continue;
                glm::vec2 min(FLT_MAX), max(-FLT_MAX);
                for (unsigned i = 0; i < cmd.ElemCount; ++i)
                {
                    const ImDrawVert& v = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i])];
                    min = glm::min(min, glm::vec2(v.pos.x, v.pos.y));
                    max = glm::max(max, glm::vec2(v.pos.x, v.pos.y));
                }
                const glm::vec2 mid = (min + max) * 0.5f;
                if (mid.x >= lo.x && mid.y >= lo.y && mid.x <= hi.x && mid.y <= hi.y) ++count;
            }
        }
        return count;
    };
    struct Case
    {
        const char* what;
        std::vector<std::string> machines;
        float zoom;
        int icons;
    } cases[] = {
        {"runs here, no list", {}, 2.0f, 0},
        {"runs on another machine", {"10.9.9.9"}, 2.0f, 1},
        {"drawn 32 px wide", {"10.9.9.9"}, 0.4f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        source->Object->ShownOnMachines = c.machines;
        controller->ContentZoom = c.zoom;
        Frame();
        Frame();
        const glm::vec2 at = controller->DrawnPositions.at(source);
        const glm::vec2 D = source->DefaultArea->ViewScale;
        EXPECT_EQ(iconsIn(at + D * 0.5f - glm::vec2(2.0f), at + D * 0.5f + glm::vec2(2.0f)), c.icons);
    }
    IconAtlasTexture = nullptr;
}

// An input area shows its arrow (the handle that carries it to an output) inside its
// bottom-right corner while it is pointed at or selected: light grey, green while the arrow
// itself is under the mouse; an area neither pointed at nor selected shows none.
TEST_F(OutputMapsPaneTest, AnInputAreaShowsItsArrowWhilePointedAtOrSelected)
{
    const ImTextureID atlas = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(4243));
    IconAtlasTexture = atlas;
    ContentSource* source = Source({1920, 1080});
    InputContentArea* area = source->AddAreaAt({480, 270}, {960, 540});
    Output();
    controller->ContentZoom = 4.0f;
    // The colours of the icon quads drawn in the last frame within the square.
    auto iconColours = [&](glm::vec2 lo, glm::vec2 hi) {
        std::vector<ImU32> colours;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l)
        {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer)
            {
                if (cmd.TextureId != atlas || cmd.ElemCount == 0) continue;
                const ImDrawVert& v = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset])];
                if (v.pos.x >= lo.x - 0.5f && v.pos.y >= lo.y - 0.5f && v.pos.x <= hi.x + 0.5f && v.pos.y <= hi.y + 0.5f)
                    colours.push_back(v.col);
            }
        }
        return colours;
    };
    MouseTo({5.0f, 5.0f});
    Frame();
    Frame();
    const glm::vec2 corner = ScreenOf(source, *area, area->CornerCache[2]);
    const glm::vec2 lo = corner - glm::vec2(20.0f), hi = corner;
    EXPECT_TRUE(iconColours(lo, hi).empty()) << "neither pointed at nor selected";

    MouseTo(ScreenOf(source, *area, {0.5f, 0.5f}));
    Frame();
    Frame();
    EXPECT_EQ(area->HoverCode, 1);
    EXPECT_EQ(iconColours(lo, hi), std::vector<ImU32>{PaletteColorU32(28)});

    MouseTo(corner - glm::vec2(10.0f));
    Frame();
    Frame();
    EXPECT_EQ(area->HoverCode, 2);
    EXPECT_EQ(iconColours(lo, hi), std::vector<ImU32>{PaletteColorU32(3)});

    MouseTo({5.0f, 5.0f});
    area->SelectMode = 1;
    Frame();
    Frame();
    EXPECT_EQ(iconColours(lo, hi), std::vector<ImU32>{PaletteColorU32(28)}) << "selected";
    IconAtlasTexture = nullptr;
}

// The handles grow with the user-interface scale: at scale 2 the toolbar of a selected area at
// the top of its output stands 60 pixels above it, its buttons 40 pixels wide and 50 apart, and
// a click on the second one turns the area counter-clockwise.
TEST_F(OutputMapsPaneTest, TheToolbarAndHandlesGrowWithTheInterfaceScale)
{
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {400, 200});
    VideoOutput* output = Output();
    OutputContentArea* area = Place(*output, *input, {200, 0}, {400, 200});
    UiScale = 2.0f;
    Frame();
    area->SelectMode = 1;
    Frame();
    // A vertex handle is 16 pixels wide: 7 pixels off the corner still takes it.
    MouseTo(ScreenOf(output, *area, area->CornerCache[1]) + glm::vec2(7.0f, -7.0f));
    Frame();
    EXPECT_EQ(area->HoverCode, AreaHandle_TopRight);

    const glm::vec2 c0 = ScreenOf(output, *area, area->CornerCache[0]);
    MouseTo(c0 + glm::vec2(1.25f * 40.0f + 20.0f, -60.0f + 20.0f));
    Frame();
    EXPECT_EQ(area->HoverCode, AreaToolbar_RotateCounterClockwise);
    Button(true);
    Frame();
    Button(false);
    Frame();
    UiScale = 1.0f;
    EXPECT_EQ(area->Rot.Value(), 270.0f);
    EXPECT_EQ(area->Resolution.Value(), glm::ivec2(200, 400));
}

// A plain click on a source's rectangle ends with its object selected in the Objects window and
// no area of this window selected: the press picks the default area, the release clears every
// selection before selecting the object.
TEST_F(OutputMapsPaneTest, APlainClickOnASourceSelectsItsObjectAndNoArea)
{
    GetObjectsWindow() = ObjectsWindow{};
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {200, 100});
    VideoOutput* output = Output();
    OutputContentArea* placed = Place(*output, *input, {0, 0}, {200, 100});
    placed->SelectMode = 1;
    Frame();
    Frame();
    const glm::vec2 inside = ScreenOf(source, *source->DefaultArea, {0.75f, 0.75f});
    MouseTo(inside);
    Frame();
    Button(true);
    Frame();
    EXPECT_EQ(source->DefaultArea->SelectMode, 1) << "the press picks the default area";
    Button(false);
    Frame();
    EXPECT_TRUE(GetObjectsWindow().IsSelected(source->Object));
    EXPECT_EQ(source->DefaultArea->SelectMode, 0);
    EXPECT_EQ(placed->SelectMode, 0);
    GetObjectsWindow() = ObjectsWindow{};
}

// A band counts once it is more than 10 screen pixels long, corner to corner: an 8 x 8 band over
// an area's corner (11.3 pixels long) selects it, a 6 x 6 band (8.5 pixels) selects nothing.
TEST_F(OutputMapsPaneTest, ABandCountsOnceItIsLongerThanTenPixels)
{
    ContentSource* source = Source();
    InputContentArea* cut = source->AddAreaAt({0, 0}, {960, 540});
    MouseTo({5.0f, 5.0f});
    Frame();
    Frame();
    const glm::vec2 corner = controller->DrawnPositions.at(source);
    const struct
    {
        glm::vec2 from, to;
        bool selected;
    } bands[] = {
        {corner - glm::vec2(5.0f), corner + glm::vec2(3.0f), true},
        {corner - glm::vec2(4.0f), corner + glm::vec2(2.0f), false},
    };
    for (const auto& band : bands)
    {
        cut->SelectMode = 0;
        DragInSteps(band.from, band.to, 2);
        Frame();
        EXPECT_EQ(cut->SelectMode == 1, band.selected) << "a band of " << band.to.x - band.from.x << " pixels a side";
    }
}

namespace
{
// A cluster machine of a named group (the Primary's group is its machine name).
class GroupedMachine : public vxtest::TestMachine
{
public:
    GroupedMachine(std::string address, int32_t role, std::string group)
        : vxtest::TestMachine(std::move(address), role), group(std::move(group))
    {
    }
    std::string GroupName() const override { return group; }
    std::string group;
};

// The letters the OUTPUTS pane drew in its last frame (spaces are no glyphs).
std::string OutputsPaneLetters()
{
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "videoOutput_outputs")) return LettersDrawnInWindow(w);
    return {};
}

// With the cluster on, each machine but an Editor heads a row of its own outputs, also an empty
// one; a machine of another group that owns outputs is marked as not in the cluster. Outputs
// of an Editor, or of no machine listed, stand under "Unmapped"; with the cluster off only this
// machine's row is drawn.
TEST_F(OutputMapsPaneTest, TheOutputsRowsAreHeadedByTheirMachinesAndTheRestAreUnmapped)
{
    GroupedMachine local("10.0.0.1", MachineRole_Primary, ""), same("10.0.0.2", MachineRole_Secondary, "10.0.0.1"),
        apart("10.0.0.3", MachineRole_Secondary, "elsewhere"), apartEmpty("10.0.0.4", MachineRole_Secondary, "elsewhere"),
        editor("10.0.0.5", MachineRole_Editor, "10.0.0.1");
    MachineEntryList() = {&local, &same, &apart, &apartEmpty, &editor};
    // Tall enough for all six rows.
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 4000.0f);
    VideoOutput* ofApart = Output();
    ofApart->Owner.SetSilently(&apart);
    VideoOutput* ofEditor = Output();
    ofEditor->Owner.SetSilently(&editor);

    struct Case
    {
        bool cluster;
        std::vector<std::string> shown, hidden;
    };
    const Case cases[] = {
        {true,
         {"Machine10.0.0.1(10.0.0.1)(P)", "Machine10.0.0.2(10.0.0.2)(S)", "Machine10.0.0.3(10.0.0.3)(S-NOTINCLUSTER)",
          "Machine10.0.0.4(10.0.0.4)(S)", "Unmapped"},
         {"Machine10.0.0.4(10.0.0.4)(S-", "Machine10.0.0.2(10.0.0.2)(S-", "Machine10.0.0.5", "Thismachine"}},
        {false, {"Thismachine(10.0.0.1)(P)", "Unmapped"}, {"Machine10.0.0."}},
    };
    for (const Case& c : cases)
    {
        DefaultClusterLink().enabled = c.cluster;
        Frame();
        Frame();
        const std::string letters = OutputsPaneLetters();
        for (const std::string& text : c.shown)
            EXPECT_NE(letters.find(text), std::string::npos) << text << " (cluster " << c.cluster << ") in " << letters;
        for (const std::string& text : c.hidden)
            EXPECT_EQ(letters.find(text), std::string::npos) << text << " (cluster " << c.cluster << ") in " << letters;
    }
    // The Editor's output is drawn in the last row, below the output of the machine apart.
    DefaultClusterLink().enabled = true;
    Frame();
    EXPECT_GT(controller->DrawnPositions.at(ofEditor).y, controller->DrawnPositions.at(ofApart).y);
    DefaultClusterLink().enabled = false;
    MachineEntryList().clear();
}

// "Add discovered:" offers each size once, this computer's displays first: two local displays
// of one size and a machine of this cluster's group with a third give two items. A machine of
// another group or an Editor adds nothing, and no machine adds anything while the cluster is off
// or this is its only machine.
TEST_F(OutputMapsPaneTest, AddDiscoveredTakesThePeersOfThisGroupOnlyAndOnlyWithTheClusterOn)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out.push_back({0, 0, 1920, 1080, 60});
        out.push_back({1920, 0, 3840, 1080, 60});
        return true;
    };
    controller->EnumerateDisplays();
    GetVideoOutputControllerHooks().enumerateDisplays = nullptr;
    GroupedMachine local("10.0.0.1", MachineRole_Primary, ""), same("10.0.0.2", MachineRole_Secondary, "10.0.0.1"),
        apart("10.0.0.3", MachineRole_Secondary, "elsewhere"), editor("10.0.0.5", MachineRole_Editor, "10.0.0.1");
    for (GroupedMachine* m : {&same, &apart, &editor}) m->SetReportedDisplays({{0, 0, 2560, 1440, 60}}, 0);
    PaneMenus ui([this] { Frame(); });

    struct Case
    {
        const char* what;
        std::vector<MachineEntry*> machines;
        bool cluster;
        bool peerSize;  // the peer's 2560 x 1440 is offered after this computer's 1920 x 1080
    };
    const Case cases[] = {
        {"a machine of this group", {&local, &same}, true, true},
        {"a machine of another group", {&local, &apart}, true, false},
        {"an Editor", {&local, &editor}, true, false},
        {"the cluster off", {&local, &same}, false, false},
        {"this machine alone", {&local}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MachineEntryList() = c.machines;
        DefaultClusterLink().enabled = c.cluster;
        Frame();
        const size_t before = controller->Outputs.size();
        ui.RightClick(EmptyOutputsSpot());
        ASSERT_TRUE(ui.PopupOpen("output_window_context_menu"));
        // The items are counted from 0: the first standard size is item 2 after two discovered
        // ones, item 1 after one.
        ASSERT_TRUE(ui.ChooseInTopPopup(c.peerSize ? "2560 x 1440 px##1;discovered" : "HD (1280 x 720 px)##1;standard"));
        ASSERT_EQ(controller->Outputs.size(), before + 1);
        EXPECT_EQ(controller->Outputs.back()->Resolution.Value(), c.peerSize ? glm::ivec2(2560, 1440) : glm::ivec2(1280, 720));
        ui.RightClick(EmptyOutputsSpot());
        ASSERT_TRUE(ui.ChooseInTopPopup("1920 x 1080 px##0;discovered"));
        EXPECT_EQ(controller->Outputs.back()->Resolution.Value(), glm::ivec2(1920, 1080));
    }
    DefaultClusterLink().enabled = false;
    MachineEntryList().clear();
}
}  // namespace

namespace
{
// An output's label names it and its size; one with a window also tells the vertical sync its
// window last reported, so an operator sees which outputs tear.
TEST_F(OutputMapsPaneTest, AnOutputsLabelTellsTheVerticalSyncOfItsWindow)
{
    vxtest::HeadlessOutputHost host;
    ASSERT_TRUE(host.OpenMain());
    host.main->MakeContextCurrent();
    controller->Environment.host = &host;
    VideoOutput* windowed = Output({1920, 1080});
    windowed->Name.SetText("Stage left");
    windowed->RequestOpenWindow = true;
    windowed->ServeWindowRequests();
    ASSERT_TRUE(windowed->HasWindow());
    VideoOutput* plain = Output({1280, 720});
    plain->Name.SetText("Monitor");
    host.main->MakeContextCurrent();

    struct Case
    {
        int reported;
        const char* shown;
    };
    for (const Case& c : {Case{1, "Stageleft1920x1080px(VSync=ON)"}, Case{0, "Stageleft1920x1080px(VSync=OFF)"},
                          Case{-1, "Stageleft1920x1080px(VSync=OFF)"}})
    {
        windowed->VSyncState = c.reported;
        Frame();
        const std::string letters = OutputsPaneLetters();
        EXPECT_NE(letters.find(c.shown), std::string::npos) << c.shown << " in " << letters;
        EXPECT_NE(letters.find("Monitor1280x720px"), std::string::npos) << letters;
        EXPECT_EQ(letters.find("Monitor1280x720px(VSync"), std::string::npos) << "no window, no vertical sync: " << letters;
    }
    RemoveObject(windowed);
    controller->Environment.host = nullptr;
}
}  // namespace

namespace
{
TEST_F(OutputMapsPaneTest, AnInputAreaDroppedOnADisplayComesBackWholeOnRedo)
{
    vxtest::TestMachine local("10.0.0.1");
    MachineEntryList() = {&local};
    ContentSource* source = Source();
    InputContentArea* input = source->AddAreaAt({0, 0}, {1280, 720});
    undo->ClearHistory();
    controller->DropOnDisplay(*input, &local, DisplayInfo{1920, 0, 3840, 1080, 60});
    ASSERT_EQ(controller->Outputs.size(), 1u);
    const uint32_t id = controller->Outputs[0]->VXId();
    ASSERT_TRUE(undo->Undo());
    controller->DeleteMarkedOutputs();
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    controller->DeleteMarkedOutputs();
    ASSERT_EQ(controller->Outputs.size(), 1u);
    VideoOutput* output = controller->Outputs[0];
    EXPECT_EQ(output->Resolution.Value(), glm::ivec2(1280, 720));
    EXPECT_EQ(output->Position.Value(), glm::ivec2(1920, 0));
    EXPECT_TRUE(output->Mapped.Value());
    EXPECT_EQ(output->Owner.Value(), &local);
    ASSERT_EQ(output->Blocks.size(), 1u);
    EXPECT_EQ(output->Blocks[0]->InputArea, input);
    EXPECT_EQ(output->Blocks[0]->Letter, 'A');
    MachineEntryList().clear();
}
}  // namespace
