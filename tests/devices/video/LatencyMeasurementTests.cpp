// The latency tool on a real video screen in a headless GL context: a camera of the test rig
// films the screen's content k frames late and the tool counts k; the threshold, the warm-up,
// the restored override, what a removal and a reset clear, the "XR" section, a pick that stays
// inside the frame and the window's naming of a saved result in real ImGui frames.
#include "stage/objects/ObjectsTestKit.h"

#include "core/util/JsonWriter.h"
#include "devices/VDeviceNode.h"
#include "contentoverride/ContentOverride.h"
#include "devices/video/LatencyMeasurement.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/objects/VVideoScreen.h"
#include "ui/FrameDriverKit.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"
#include "ui/ImGuiTextCapture.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <deque>

using namespace objectstest;

namespace
{
// The rig's camera: each frame it films a picture, and hands on the one filmed `delay`
// frames before.
class FilmingCamera : public VDeviceNode
{
public:
    FilmingCamera(uint32_t id, int delay) : VDeviceNode(id, kLatencyReceiverDeviceType, glm::vec2(0.0f)), delay(delay) {}
    void Film(const NodeTextureRef& picture)
    {
        NodeTextureRef copy = NodeTexture::Create(picture->GetWidth(), picture->GetHeight(), GL_RGBA8);
        GLuint framebuffers[2];
        glGenFramebuffers(2, framebuffers);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture->GetId(), 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy->GetId(), 0);
        glBlitFramebuffer(0, 0, picture->GetWidth(), picture->GetHeight(), 0, 0, picture->GetWidth(), picture->GetHeight(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, framebuffers);
        filmed.push_back(copy);
        while (static_cast<int>(filmed.size()) > delay + 1) filmed.pop_front();
    }
    std::shared_ptr<NodeTexture> GetTexture() override
    {
        if (fixed) return fixed;
        return static_cast<int>(filmed.size()) > delay ? filmed.front() : nullptr;
    }
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
    int delay;
    std::deque<NodeTextureRef> filmed;
    NodeTextureRef fixed;  // a picture handed on as it is, in place of the filmed ones
};

NodeTextureRef Grey(int level, int width = 16, int height = 8)
{
    NodeTextureRef t = NodeTexture::Create(width, height, GL_RGBA8);
    std::vector<uint8_t> bytes(static_cast<size_t>(width * height * 4), static_cast<uint8_t>(level));
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

class LatencyMeasurementTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        RegisterVideoScreenKind();
        tool.threshold = 50;
        // What the outputs' registration gives the program: a screen's override reads its mode.
        GetContentOverrideOwnerReaders().stageObject = [](ViewportActor& object, ContentOverrideSettings& s) {
            s.mode = object.Override.Value();
            s.hasResolution = true;
            s.resolution = object.GetResolution();
        };
    }
    void TearDown() override
    {
        GetContentOverrideOwnerReaders().stageObject = nullptr;
        tool = LatencyMeasurement{};
        ObjectsTest::TearDown();
        UnregisterVideoScreenKind();
    }
    VVideoScreen* Screen()
    {
        auto* s = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(32, 18), VideoScreenShape_Flat);
        EXPECT_TRUE(AddStageObject(s));
        return s;
    }
    // One program frame: the screen draws its content, the camera films it, the tool steps.
    void Frame(VVideoScreen* screen, FilmingCamera& camera)
    {
        screen->FrameRenderCount = 0;
        screen->ResetFrameContent();
        screen->UpdateFrame();
        camera.Film(screen->GetContentTexture());
        tool.Update();
    }
    // Measures until the tool is idle again; the frames it took.
    int Measure(VVideoScreen* screen, FilmingCamera& camera)
    {
        tool.receiver = &camera;
        tool.screen = screen;
        for (int i = 0; i < 3 + camera.delay; ++i) Frame(screen, camera);
        EXPECT_TRUE(tool.CanMeasure());
        tool.StartMeasuring();
        for (int frame = 1; frame <= 200; ++frame)
        {
            Frame(screen, camera);
            if (tool.state == LatencyMeasurement::State_Idle) return frame;
        }
        return -1;
    }

    // "Measure" on a new screen filmed as a dark grey that never brightens, then `steps` steps;
    // the camera, to brighten later.
    FilmingCamera* MeasureOnDarkGrey(int steps) { return MeasureOnDarkGrey(tool, steps); }
    FilmingCamera* MeasureOnDarkGrey(LatencyMeasurement& m, int steps)
    {
        VVideoScreen* screen = Screen();
        auto* camera = CreateObjectWithNewId<FilmingCamera>(0);
        camera->fixed = Grey(10);
        m.ChooseReceiver(camera);
        m.ChooseScreen(screen);
        m.Update();
        m.StartMeasuring();
        for (int i = 0; i < steps; ++i) m.Update();
        return camera;
    }

    LatencyMeasurement tool;
};
}  // namespace

// A camera k frames late gives k; the screen gets its own mode back at the end.
TEST_F(LatencyMeasurementTest, ACameraKFramesLateMeasuresK)
{
    for (int delay : {0, 1, 3})
    {
        VVideoScreen* screen = Screen();
        screen->Override.SetSilently(ContentOverride_None);
        auto* camera = CreateObjectWithNewId<FilmingCamera>(delay);
        const int frames = Measure(screen, *camera);
        EXPECT_GT(frames, kLatencyWarmUpFrames) << delay;
        EXPECT_EQ(tool.latency, delay);
        EXPECT_EQ(screen->Override.Value(), ContentOverride_None) << "the screen's own mode comes back";
    }
}

// With the screen already black "Measure" does not switch it again and still waits the warm-up
// before the first sample; a brightening of exactly the threshold does not end the
// measurement, one level more does.
TEST_F(LatencyMeasurementTest, WarmUpAndThreshold)
{
    VVideoScreen* screen = Screen();
    screen->Override.SetSilently(ContentOverride_Black);
    auto* camera = CreateObjectWithNewId<FilmingCamera>(0);
    camera->fixed = Grey(100);
    tool.receiver = camera;
    tool.screen = screen;
    tool.Update();
    tool.StartMeasuring();
    EXPECT_EQ(tool.savedMode, ContentOverride_Black);
    int updates = 0;
    while (tool.state == LatencyMeasurement::State_WaitingForFirstSample && updates < 100)
    {
        tool.Update();
        ++updates;
    }
    EXPECT_EQ(updates, kLatencyWarmUpFrames + 1);
    EXPECT_EQ(tool.baseline, 100);
    EXPECT_EQ(screen->Override.Value(), ContentOverride_White);
    camera->fixed = Grey(150);
    tool.Update();
    EXPECT_EQ(tool.state, LatencyMeasurement::State_Measuring) << "a difference of exactly the threshold";
    camera->fixed = Grey(151);
    tool.Update();
    EXPECT_EQ(tool.state, LatencyMeasurement::State_Idle);
    EXPECT_EQ(tool.latency, 1);
    EXPECT_EQ(screen->Override.Value(), ContentOverride_Black);
}

// A pick kept from a larger frame starts again at the centre of a smaller one, and a click on
// the image's far border stays inside the frame.
TEST_F(LatencyMeasurementTest, ThePickStaysInsideTheFrame)
{
    auto* camera = CreateObjectWithNewId<FilmingCamera>(0);
    camera->fixed = Grey(80, 64, 32);
    tool.receiver = camera;
    tool.Update();
    tool.PickAt(63 * 4, 31 * 4, 64 * 4, 32 * 4);
    EXPECT_EQ(tool.pickX, 63);
    tool.PickAt(64 * 4, 32 * 4, 64 * 4, 32 * 4);
    EXPECT_EQ(tool.pickX, 63);
    EXPECT_EQ(tool.pickY, 31);
    camera->fixed = Grey(90, 8, 4);
    tool.Update();
    EXPECT_EQ(tool.pickX, 4);
    EXPECT_EQ(tool.pickY, 2);
    EXPECT_EQ(tool.intensity, 90);
    // A frame of no pixels ends a measurement.
    tool.state = LatencyMeasurement::State_Measuring;
    camera->fixed.reset();
    tool.Update();
    EXPECT_EQ(tool.state, LatencyMeasurement::State_Idle);
}

// Removing the receiver or the screen lets go of it; the reset clears the record.
TEST_F(LatencyMeasurementTest, RemovalsAndTheResetClearTheChoices)
{
    VVideoScreen* screen = Screen();
    auto* camera = CreateObjectWithNewId<FilmingCamera>(0);
    camera->fixed = Grey(10);
    tool.receiver = camera;
    tool.screen = screen;
    tool.Update();
    ASSERT_TRUE(tool.CanMeasure());
    tool.OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(screen)));
    EXPECT_EQ(tool.screen, nullptr);
    EXPECT_FALSE(tool.CanMeasure());
    tool.OnObjectRemoved(RemovalPayload(static_cast<VDeviceNode*>(camera)));
    EXPECT_EQ(tool.receiver, nullptr);
    EXPECT_FALSE(tool.frame);
    tool.latency = 4;
    tool.saved = {{"A", 3}};
    tool.selectedSaved = 0;
    tool.Reset();
    EXPECT_EQ(tool.latency, -1);
    EXPECT_TRUE(tool.saved.empty());
    EXPECT_EQ(tool.selectedSaved, -1);
}

// A measurement belongs to the screen and the receiver it started with: choosing another screen
// or receiver, or removing the screen, ends it like "Cancel" (with no result), so the next screen is never switched to white
// from another screen's black nor given that screen's mode back at the end.
TEST_F(LatencyMeasurementTest, AMeasurementEndsWhenItsScreenOrReceiverGoes)
{
    enum Change { OtherScreen, ScreenRemoved, OtherReceiver, Cancelled };
    for (Change change : {OtherScreen, ScreenRemoved, OtherReceiver, Cancelled})
    {
        VVideoScreen* first = Screen();
        VVideoScreen* second = Screen();
        first->Override.SetSilently(ContentOverride_None);
        second->Override.SetSilently(ContentOverride_None);
        auto* camera = CreateObjectWithNewId<FilmingCamera>(0);
        auto* other = CreateObjectWithNewId<FilmingCamera>(0);
        camera->fixed = Grey(10);
        other->fixed = Grey(200);
        tool.ChooseReceiver(camera);
        tool.ChooseScreen(first);
        tool.Update();
        tool.StartMeasuring();
        for (int i = 0; i <= kLatencyWarmUpFrames + 2; ++i) tool.Update();
        ASSERT_EQ(tool.state, LatencyMeasurement::State_Measuring) << change;
        if (change == OtherScreen) tool.ChooseScreen(second);
        if (change == ScreenRemoved)
        {
            tool.OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(first)));
            tool.ChooseScreen(second);
        }
        if (change == OtherReceiver) tool.ChooseReceiver(other);
        if (change == Cancelled) tool.Cancel();
        EXPECT_EQ(tool.state, LatencyMeasurement::State_Idle) << change;
        for (int i = 0; i < 3; ++i) tool.Update();
        EXPECT_EQ(tool.state, LatencyMeasurement::State_Idle) << change;
        EXPECT_EQ(tool.latency, -1) << change << ": no result from a measurement cut short";
        EXPECT_EQ(second->Override.Value(), ContentOverride_None) << change << ": the other screen is left alone";
    }
}

// The tool's black and white are its own and leave no undo record, so a measurement that ends
// without a result (cancelled in the warm-up or while it counts, the frame gone, another screen
// or receiver chosen) gives the screen the mode it had back, as one that sees the pixel does:
// left black or white, the screen would be saved so with the project and no undo reaches the
// mode the operator had chosen.
TEST_F(LatencyMeasurementTest, AMeasurementCutShortGivesTheScreenItsModeBack)
{
    enum Ending { CancelledInWarmUp, CancelledWhileCounting, FrameGone, OtherScreen, OtherReceiver };
    for (Ending ending : {CancelledInWarmUp, CancelledWhileCounting, FrameGone, OtherScreen, OtherReceiver})
    {
        for (int32_t own : {int32_t(ContentOverride_None), int32_t(ContentOverride_Strobe)})
        {
            SCOPED_TRACE(testing::Message() << "ending " << ending << ", mode " << own);
            VVideoScreen* screen = Screen();
            VVideoScreen* second = Screen();
            screen->Override.SetSilently(own);
            second->Override.SetSilently(ContentOverride_None);
            auto* camera = CreateObjectWithNewId<FilmingCamera>(0);
            auto* other = CreateObjectWithNewId<FilmingCamera>(0);
            camera->fixed = Grey(10);
            other->fixed = Grey(10);
            tool.ChooseReceiver(camera);
            tool.ChooseScreen(screen);
            tool.Update();
            const size_t steps = undo->History().size();
            tool.StartMeasuring();
            ASSERT_EQ(screen->Override.Value(), ContentOverride_Black);
            if (ending != CancelledInWarmUp)
            {
                for (int i = 0; i <= kLatencyWarmUpFrames + 2; ++i) tool.Update();
                ASSERT_EQ(tool.state, LatencyMeasurement::State_Measuring);
                ASSERT_EQ(screen->Override.Value(), ContentOverride_White);
            }
            switch (ending)
            {
            case CancelledInWarmUp:
            case CancelledWhileCounting: tool.Cancel(); break;
            case FrameGone:
                camera->fixed.reset();
                tool.Update();
                break;
            case OtherScreen: tool.ChooseScreen(second); break;
            case OtherReceiver: tool.ChooseReceiver(other); break;
            }
            EXPECT_EQ(tool.state, LatencyMeasurement::State_Idle);
            EXPECT_FALSE(tool.warmUpActive);
            EXPECT_EQ(screen->Override.Value(), own) << "the screen's own mode comes back";
            EXPECT_EQ(second->Override.Value(), ContentOverride_None) << "the other screen is left alone";
            EXPECT_EQ(undo->History().size(), steps) << "the tool's switches leave no undo record";
            tool.ChooseScreen(nullptr);
            tool.ChooseReceiver(nullptr);
        }
    }
}

// A screen deleted while it is being measured goes with the mode it had, not the tool's black
// or white: the deletion's undo brings it back as the operator left it, and the tool's switch
// back leaves no undo step of its own.
TEST_F(LatencyMeasurementTest, AScreenRemovedMidMeasurementGoesWithItsOwnMode)
{
    SetRemovalListener(RemovalStep::LatencyTool, [this](const RemovalPayload& payload) { tool.OnObjectRemoved(payload); });
    for (bool counting : {false, true})
    {
        SCOPED_TRACE(counting ? "while counting" : "in the warm-up");
        VVideoScreen* screen = Screen();
        screen->Override.SetSilently(ContentOverride_Strobe);
        const uint32_t id = screen->VXId();
        auto* camera = CreateObjectWithNewId<FilmingCamera>(0);
        camera->fixed = Grey(10);
        tool.ChooseReceiver(camera);
        tool.ChooseScreen(screen);
        tool.Update();
        undo->ClearHistory();
        tool.StartMeasuring();
        if (counting)
        {
            for (int i = 0; i <= kLatencyWarmUpFrames + 2; ++i) tool.Update();
            ASSERT_EQ(screen->Override.Value(), ContentOverride_White);
        }
        GetObjectsWindow() = ObjectsWindow{};
        GetObjectsWindow().SelectActor(screen, false, false);
        DeleteSelectionAsUndoStep();
        EXPECT_EQ(tool.screen, nullptr);
        EXPECT_EQ(tool.state, LatencyMeasurement::State_Idle);
        ASSERT_EQ(FindObjectById(id), nullptr) << "the screen is gone";
        EXPECT_EQ(undo->History().size(), 1u) << "the deletion is the only undo step";
        ASSERT_TRUE(undo->Undo());
        auto* back = dynamic_cast<VVideoScreen*>(FindObjectById(id));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Override.Value(), ContentOverride_Strobe) << "the screen comes back in its own mode";
        tool.ChooseReceiver(nullptr);
    }
    GetObjectsWindow() = ObjectsWindow{};
    SetRemovalListener(RemovalStep::LatencyTool, nullptr);
}

// The "XR" section: -1 and an empty list when nothing was measured; saved results in order;
// elements lacking a name or a latency are skipped.
TEST_F(LatencyMeasurementTest, TheProjectSectionRoundTrips)
{
    std::string text;
    {
        JsonWriter w(text, JsonWriter::CompactStyle());
        tool.WriteJson(w);
    }
    EXPECT_EQ(text, R"({"LatencyMeasurementResult":-1,"Measurements":[]})");
    rapidjson::Document d;
    d.Parse(R"({"LatencyMeasurementResult": 3, "Measurements": [{"Name": "Wall", "Latency": 3},
               {"Name": 7, "Latency": 1}, {"Latency": 2}, {"Name": "Floor", "Latency": 5}]})");
    tool.ReadJson(d);
    EXPECT_EQ(tool.latency, 3);
    ASSERT_EQ(tool.saved.size(), 2u);
    EXPECT_EQ(tool.saved[1].name, "Floor");
    text.clear();
    {
        JsonWriter w(text, JsonWriter::CompactStyle());
        tool.WriteJson(w);
    }
    EXPECT_EQ(text,
              R"({"LatencyMeasurementResult":3,"Measurements":[{"Name":"Wall","Latency":3},{"Name":"Floor","Latency":5}]})");
}

// A project saved while a measurement still counts holds no result: the frames counted so far
// are no latency (a pick that never brightens counts on for as long as the tool is left), and
// read back they would show as "Measured latency" of that many frames.
TEST_F(LatencyMeasurementTest, AProjectSavedMidMeasurementHoldsNoResult)
{
    MeasureOnDarkGrey(kLatencyWarmUpFrames + 6);
    ASSERT_EQ(tool.state, LatencyMeasurement::State_Measuring);
    tool.saved.push_back({"Wall", 3});
    std::string text;
    {
        JsonWriter w(text, JsonWriter::CompactStyle());
        tool.WriteJson(w);
    }
    EXPECT_EQ(text, R"({"LatencyMeasurementResult":-1,"Measurements":[{"Name":"Wall","Latency":3}]})");
}

// A latency is a count of frames: a negative one in a file (edited by hand) is no result, so the
// window shows none and offers nothing to save, and a saved row with one is no measurement.
TEST_F(LatencyMeasurementTest, ANegativeLatencyInTheFileIsNoResult)
{
    struct Case
    {
        const char* json;
        int latency;
        size_t saved;
    } cases[] = {
        {R"({"LatencyMeasurementResult": -5, "Measurements": []})", -1, 0},
        {R"({"LatencyMeasurementResult": -1, "Measurements": [{"Name": "Wall", "Latency": -3}]})", -1, 0},
        {R"({"LatencyMeasurementResult": 0, "Measurements": [{"Name": "Wall", "Latency": 0},
            {"Name": "Floor", "Latency": -2147483648}, {"Name": "Roof", "Latency": 4}]})", 0, 2},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document d;
        d.Parse(c.json);
        tool.ReadJson(d);
        EXPECT_EQ(tool.latency, c.latency) << c.json;
        EXPECT_EQ(tool.saved.size(), c.saved) << c.json;
        for (const SavedLatency& entry : tool.saved) EXPECT_GE(entry.latency, 0) << c.json;
    }
}

// A project opened while a measurement runs (in its warm-up or counting) keeps the result it
// was saved with: the reset ends the measurement, so its end does not wipe the loaded result.
TEST_F(LatencyMeasurementTest, AProjectOpenedMidMeasurementKeepsItsSavedResult)
{
    for (const int warmUpFrames : {3, kLatencyWarmUpFrames + 2})
    {
        MeasureOnDarkGrey(warmUpFrames);
        ASSERT_NE(tool.state, LatencyMeasurement::State_Idle) << warmUpFrames;

        // The project reset, then the "XR" section of the project opened.
        tool.Reset();
        rapidjson::Document d;
        d.Parse(R"({"LatencyMeasurementResult": 7, "Measurements": []})");
        tool.ReadJson(d);
        for (int i = 0; i < kLatencyWarmUpFrames + 5; ++i) tool.Update();
        EXPECT_EQ(tool.state, LatencyMeasurement::State_Idle) << warmUpFrames;
        EXPECT_FALSE(tool.warmUpActive) << warmUpFrames;
        EXPECT_EQ(tool.latency, 7) << "after " << warmUpFrames << " frames of the measurement";
    }
}

namespace
{
class LatencyWindowTest : public LatencyMeasurementTest, protected FrameDriver
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LatencyMeasurementTest::SetUp());
        context = CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        GetLatencyMeasurement() = LatencyMeasurement{};
        LatencyMeasurementTest::TearDown();
    }
    void Frame() override
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(600, 700), ImGuiCond_Always);
        ImGui::Begin("XR");
        DrawLatencyMeasurementWindow();
        ImGui::End();
        ImGui::Render();
    }
    ImGuiContext* context = nullptr;
};

// The middle of "Save measurement", just below the saved list; (-1, -1) without the list.
ImVec2 SaveButton()
{
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("MeasurementSetup") != std::string::npos)
            return ImVec2(w->Rect().Min.x + 40.0f,
                          w->Rect().Max.y + ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeight() * 0.5f);
    return ImVec2(-1, -1);
}
}  // namespace

// After two saved results "Save measurement" proposes "Measurement 3".
TEST_F(LatencyWindowTest, SavingProposesTheNextNumberedName)
{
    LatencyMeasurement& m = GetLatencyMeasurement();
    m.saved = {{"Measurement 1", 2}, {"Measurement 2", 3}};
    m.latency = 4;
    Frames(2);
    const ImVec2 button = SaveButton();
    ASSERT_GE(button.x, 0.0f);
    Click(button);
    ASSERT_TRUE(TopPopup()) << "the naming popup opens";
    EXPECT_EQ(m.newName, "Measurement 3");
    Press(UiKey_Escape);
    EXPECT_FALSE(TopPopup());
    EXPECT_EQ(m.saved.size(), 2u) << "Escape saves nothing";
}

// "Save measurement" takes a result, never the count of a measurement still running: while the
// tool measures the button is off, once it is idle again it offers the result.
TEST_F(LatencyWindowTest, ARunningMeasurementsCountCannotBeSaved)
{
    struct Case
    {
        const char* what;
        int32_t state;
        bool opens;
    } cases[] = {{"measuring", LatencyMeasurement::State_Measuring, false}, {"idle", LatencyMeasurement::State_Idle, true}};
    for (const Case& c : cases)
    {
        LatencyMeasurement& m = GetLatencyMeasurement();
        m.latency = 4;
        m.state = c.state;
        Frames(2);
        const ImVec2 button = SaveButton();
        ASSERT_GE(button.x, 0.0f) << c.what;
        Click(button);
        EXPECT_EQ(TopPopup() != nullptr, c.opens) << c.what;
        if (TopPopup()) Press(UiKey_Escape);
        EXPECT_TRUE(m.saved.empty()) << c.what;
    }
}

namespace
{
// The first row of the saved list, right-clicked: its rename popup opens.
ImVec2 SavedRow(int row)
{
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("MeasurementSetup") != std::string::npos)
            return ImVec2(w->Rect().Min.x + 40.0f,
                          w->Rect().Min.y + ImGui::GetTextLineHeightWithSpacing() * (static_cast<float>(row) + 0.5f));
    return ImVec2(-1, -1);
}
}  // namespace

// A saved name read from a project, longer than a line of text and with letters of two bytes,
// keeps all of itself when one letter of it is deleted in the rename popup.
TEST_F(LatencyWindowTest, RenamingASavedResultEditsTheWholeName)
{
    std::string longName(127, 'a');
    for (int i = 0; i < 100; ++i) longName += "\xC3\xA9";  // é
    LatencyMeasurement& m = GetLatencyMeasurement();
    m.saved = {{longName, 5}};
    Frames(2);
    Click(SavedRow(0), 1);
    ImGuiWindow* popup = TopPopup();
    ASSERT_TRUE(popup) << "the rename popup opens";
    EXPECT_EQ(m.selectedSaved, 0);
    Click(ImVec2(popup->Pos.x + popup->WindowPadding.x + 20.0f,
                 popup->Pos.y + popup->WindowPadding.y + ImGui::GetFrameHeight() * 0.5f));
    Press(8);  // Backspace
    const std::string& edited = m.saved[0].name;
    EXPECT_EQ(edited.size(), longName.size() - 1) << "one letter goes, nothing else";
    EXPECT_EQ(edited.substr(edited.size() - 200), longName.substr(longName.size() - 200)) << "the two-byte letters stay whole";
    EXPECT_EQ(m.saved[0].latency, 5);
}

// Deleting a row from its popup keeps the highlight on the row it was on, or takes it away
// with the deleted row.
TEST_F(LatencyWindowTest, DeletingASavedRowKeepsTheHighlightOnItsRow)
{
    struct Case
    {
        int selected, deleted, selectedAfter;
        const char* remaining;
    } cases[] = {
        {2, 0, 1, "BC"},   // the highlighted row moves up with the rows below the deleted one
        {1, 1, -1, "AC"},  // the highlighted row itself goes
        {0, 2, 0, "AB"},   // a row below the highlight goes
    };
    LatencyMeasurement& m = GetLatencyMeasurement();
    for (const Case& c : cases)
    {
        m.saved = {{"A", 1}, {"B", 2}, {"C", 3}};
        Frames(2);
        Click(SavedRow(c.deleted), 1);
        ImGuiWindow* popup = TopPopup();
        ASSERT_TRUE(popup);
        m.selectedSaved = c.selected;  // the highlight before the right click moved it
        // "Delete" is the popup's last row.
        Click(ImVec2(popup->Pos.x + popup->WindowPadding.x + 10.0f,
                     popup->Pos.y + popup->Size.y - popup->WindowPadding.y - ImGui::GetTextLineHeight() * 0.5f));
        std::string names;
        for (const auto& entry : m.saved) names += entry.name;
        EXPECT_EQ(names, c.remaining) << "deleting row " << c.deleted;
        EXPECT_EQ(m.selectedSaved, c.selectedAfter) << "deleting row " << c.deleted << " with row " << c.selected << " highlighted";
    }
}

// A saved measurement's name is shown as it is: "##" in it (typed, or read from a project) is
// text, not label markup, and two names alike up to it are still told apart.
TEST_F(LatencyWindowTest, SavedNamesWithLabelMarkupAreShownWhole)
{
    LatencyMeasurement& m = GetLatencyMeasurement();
    m.saved = {{"Stage##left", 2}, {"Stage##right", 3}, {"%d frames", 4}};
    Frames(2);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(600, 700), ImGuiCond_Always);
    ImGui::Begin("XR");
    const std::string text = TextDrawnBy([] { DrawLatencyMeasurementWindow(); });
    ImGui::End();
    ImGui::Render();
    EXPECT_NE(text.find("Stage##left"), std::string::npos) << text;
    EXPECT_NE(text.find("Stage##right"), std::string::npos) << text;
    EXPECT_NE(text.find("%d frames"), std::string::npos) << text;
    // A click on the second row still picks that row.
    Click(SavedRow(1));
    EXPECT_EQ(m.selectedSaved, 1);
    EXPECT_EQ(m.latency, 3);
}

// A saved row picked while a measurement counts is highlighted, and the count goes on from where
// it was: the result is the frames the camera took, not the picked row's latency plus them.
TEST_F(LatencyWindowTest, PickingASavedRowMidMeasurementLeavesTheCountAlone)
{
    LatencyMeasurement& m = GetLatencyMeasurement();
    FilmingCamera* camera = MeasureOnDarkGrey(m, kLatencyWarmUpFrames + 1);  // the warm-up, then the first sample
    ASSERT_EQ(m.state, LatencyMeasurement::State_Measuring);
    m.Update();
    m.Update();
    ASSERT_EQ(m.latency, 1);
    m.saved = {{"Earlier", 40}};
    Frames(2);
    Click(SavedRow(0));
    EXPECT_EQ(m.selectedSaved, 0) << "the row is highlighted";
    camera->fixed = Grey(200);
    m.Update();
    EXPECT_EQ(m.state, LatencyMeasurement::State_Idle);
    EXPECT_EQ(m.latency, 2) << "the measured frames only";
}

namespace
{
// The middle of the n-th full-width row under the "Latency measurement" header of the window
// (0: the receiver combo, 1: the screen combo).
ImVec2 HeaderRow(int row)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float frame = ImGui::GetFrameHeight();
    const float top = frame + style.WindowPadding.y + frame + style.ItemSpacing.y;  // title bar, header
    return ImVec2(120.0f, top + (frame + style.ItemSpacing.y) * static_cast<float>(row) + frame * 0.5f);
}

}  // namespace

// Screens named alike up to a "##" are listed by their whole names, and each entry is its own
// screen: picking the second one chooses that screen and the combo then shows its whole name.
TEST_F(LatencyWindowTest, ScreensNamedAlikeUpToLabelMarkupAreToldApart)
{
    VVideoScreen* left = Screen();
    VVideoScreen* right = Screen();
    left->Name.SetText("Stage##left");
    right->Name.SetText("Stage##right");
    LatencyMeasurement& m = GetLatencyMeasurement();
    Frames(2);
    Click(HeaderRow(1));
    ImGuiWindow* list = TopPopup();
    ASSERT_TRUE(list) << "the screen combo opens";
    Frame();
    const std::string listed = LettersDrawnInWindow(list);
    EXPECT_NE(listed.find("Stage##left"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Stage##right"), std::string::npos) << listed;
    // Rows of the list: "None", then the screens in stage order.
    const float row = ImGui::GetTextLineHeightWithSpacing();
    Click(ImVec2(list->Pos.x + 30.0f, list->Pos.y + list->WindowPadding.y + row * 2.5f));
    EXPECT_EQ(m.screen, right);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(600, 700), ImGuiCond_Always);
    ImGui::Begin("XR");
    const std::string shown = TextDrawnBy([] { DrawLatencyMeasurementWindow(); });
    ImGui::End();
    ImGui::Render();
    EXPECT_NE(shown.find("Stage##right"), std::string::npos) << shown;
}
