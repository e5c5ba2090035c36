// The latency tool in the running program, its "XR" window open: the video screen it measures,
// deleted in the stage in the middle of a measurement, leaves it on "None" with "Measure"
// disabled and the measurement ended; undoing the deletion brings the screen back without
// choosing it again, and redoing the deletion lets go of it once more. The frames after it,
// which draw the window, run on.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceController.h"
#include "devices/VDeviceNode.h"
#include "devices/video/LatencyMeasurement.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageObjectJson.h"
#include "stage/objects/VVideoScreen.h"
#include "support/TestFolders.h"
#include "ui/WindowRegistry.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include <unistd.h>

namespace
{
constexpr int kLatencyWindowIndex = 31;  // "XR"

// A capture card's receiver that always hands on the same picture.
class StillReceiver : public VDeviceNode
{
public:
    explicit StillReceiver(uint32_t id) : VDeviceNode(id, kLatencyReceiverDeviceType, glm::vec2(0.0f)) {}
    std::shared_ptr<NodeTexture> GetTexture() override { return picture; }
    void WriteDeviceJson(JsonWriter& writer) override
    {
        writer.StartObject();
        writer.EndObject();
    }
    void ReadDeviceJson(const JsonValue&) override {}
    NodeTextureRef picture;
};

class LatencyScreenRemovalProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 3) ChooseScreenAndReceiver();
        else if (updates == 4) MeasureAndDeleteTheScreen();
        else if (updates > 4 && step == 3) ++framesAfter;
    }

    void ChooseScreenAndReceiver()
    {
        SceneRoot* root = GetSceneRoot();
        DeviceController* devices = GetDeviceController();
        if (!root || !devices) return;
        rapidjson::Document json;
        json.Parse(R"({"Type": 1, "Name": "Wall"})");
        screen = dynamic_cast<VVideoScreen*>(CreateActorFromJson(AllocateObjectId(nullptr), json));
        if (!screen || !root->AddActor(screen)) return;
        auto* receiver = CreateObjectWithNewId<StillReceiver>();
        receiver->picture = NodeTexture::Create(16, 8, GL_RGBA8);
        if (!devices->AddDevice(receiver)) return;
        LatencyMeasurement& tool = GetLatencyMeasurement();
        tool.ChooseReceiver(receiver);
        tool.ChooseScreen(screen);
        if (WindowRegistryEntry* window = RegistryEntry(kLatencyWindowIndex); window && window->window)
            window->window->open = true;
        step = 1;
    }

    void MeasureAndDeleteTheScreen()
    {
        UndoController* undo = GetUndoController();
        LatencyMeasurement& tool = GetLatencyMeasurement();
        if (step != 1 || !undo) return;
        couldMeasure = tool.CanMeasure();
        tool.StartMeasuring();
        measuring = tool.state != LatencyMeasurement::State_Idle;
        const uint32_t screenId = screen->VXId();

        // The Delete of the Objects window.
        GetObjectsWindow().SelectActor(screen, false, true);
        DeleteSelectionAsUndoStep();
        screenGone = FindObjectById(screenId) == nullptr;
        keptAfterDelete = tool.screen != nullptr;
        canMeasureAfterDelete = tool.CanMeasure();
        idleAfterDelete = tool.state == LatencyMeasurement::State_Idle && !tool.warmUpActive;
        // Still naming the deleted screen: taken away here, so that the run reports it rather
        // than drawing freed memory in the next frame.
        if (keptAfterDelete) tool.ChooseScreen(nullptr);
        step = 2;

        if (!undo->Undo()) return;
        auto* back = dynamic_cast<VVideoScreen*>(FindObjectById(screenId));
        if (!back) return;
        chosenAfterUndo = tool.screen != nullptr;
        tool.ChooseScreen(back);
        if (!undo->Redo()) return;
        keptAfterRedo = tool.screen != nullptr;
        if (keptAfterRedo) tool.ChooseScreen(nullptr);
        step = 3;
    }

    int updates = 0;
    int step = 0;
    int framesAfter = 0;
    VVideoScreen* screen = nullptr;
    bool couldMeasure = false;
    bool measuring = false;
    bool screenGone = false;
    bool keptAfterDelete = true;
    bool canMeasureAfterDelete = true;
    bool idleAfterDelete = false;
    bool chosenAfterUndo = true;
    bool keptAfterRedo = true;
};
}  // namespace

TEST(LatencyToolRemoval, AScreenDeletedInTheStageLeavesTheToolOnNoneAndTheShowRunsOn)
{
    vxtest::ScopedAppFolders folders;
    LatencyScreenRemovalProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataLatencyRemoval_" + std::to_string(getpid()), 8),
              0);
    ASSERT_GE(app.step, 2);
    EXPECT_TRUE(app.couldMeasure) << "a frame, a receiver and a screen";
    EXPECT_TRUE(app.measuring);
    EXPECT_TRUE(app.screenGone);
    EXPECT_FALSE(app.keptAfterDelete) << "the screen combo shows \"None\"";
    EXPECT_FALSE(app.canMeasureAfterDelete) << "\"Measure\" is disabled";
    EXPECT_TRUE(app.idleAfterDelete) << "the measurement of the deleted screen ended";
    ASSERT_EQ(app.step, 3);
    EXPECT_FALSE(app.chosenAfterUndo) << "undo brings the screen back, not the choice";
    EXPECT_FALSE(app.keptAfterRedo) << "the redone deletion";
    EXPECT_GE(app.framesAfter, 3);
}
