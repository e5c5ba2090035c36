// A project cleared while its stage objects take their data from its devices (a cube following
// a receiver, a Vortrack sensor and a ZovAdaru system reading one), in the real program: the
// objects that hold a device go before the devices do, so nothing left points at a removed
// device, and the frames and the save that follow read none. Left in place to the end of the
// run, they go with the program's shut-down, which reads none of the devices it has removed.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "devices/DeviceController.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/window/VDevicesWindow.h"
#include "dmx/DmxTimecodeContainer.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "panels/StageObjectCreation.h"
#include "stage/ViewportActor.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <unistd.h>

namespace
{
constexpr uint32_t kDeviceId = 7001;

class ClearProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 2) Populate();
        if (updates == 3 && populated && clearProject)
        {
            GetProjectManager()->ClearProject();
            cleared = true;
        }
        if (updates == 5 && cleared)
        {
            // A save after the clear writes every object that is left.
            savedText = GetProjectManager()->BuildProjectText(false);
            dangling = 0;
            for (VXObject* object : AllObjects())
                if (auto* actor = dynamic_cast<ViewportActor*>(object))
                    if (actor->TrackFolDevice.current && !IsObjectListed(ObjectCaster<VDeviceNode>::ToObject(actor->TrackFolDevice.current)))
                        ++dangling;
            deviceGone = FindDeviceNodeById(kDeviceId) == nullptr;
        }
    }

    void Populate()
    {
        DeviceController* devices = GetDeviceController();
        if (!devices || !GetProjectManager()) return;
        rapidjson::Document d;
        d.Parse(R"({"Nodes": [{"Type": 10008, "VXId": 7001, "Name": "Tracker in"},
                              {"Type": 10020, "VXId": 7002, "Name": "MIDI timecode in"}]})");
        devices->ReadDevicesSection(d);
        VDeviceNode* device = FindDeviceNodeById(kDeviceId);
        if (!device) return;
        for (int32_t type : {ViewportActorType_Primitive, ViewportActorType_VortrackSensor, ViewportActorType_ZovAdaruSystem})
        {
            ViewportActor* actor = AddNewStageObject(type, glm::vec3(0.0f));
            if (!actor) continue;
            ++holders;
            if (type == ViewportActorType_Primitive) actor->TrackFolDevice.SetSilently(device);
            else actor->SetSourceDevice(ObjectCaster<VDeviceNode>::ToObject(device));
        }
        // A timeline group following an Art-Net timecode input of the DMX controller: once the
        // reset has removed the input, no group may still point at it, whatever reads the
        // groups before they go (a removal notice of a later reset step reaches every group).
        vxdmx::DmxTimecodeInputs* inputs = vxdmx::GetDmxTimecodeInputs();
        TimelineManager* timelines = GetTimelineManager();
        if (!inputs || !timelines) return;
        vxdmx::DMXTimecodeContainer* input = CreateObjectWithNewId<vxdmx::DMXTimecodeContainer>();
        {
            std::lock_guard<std::mutex> lock(inputs->Lock());
            inputs->Timecodes.PushBack(input);
        }
        VXTimelineGroup* group = timelines->MakeGroup("Follows TC");
        if (!group) return;
        timelines->Groups.PushBack(group);
        followed = input;
        followedObject = input;
        group->TCProvider.SetSilently(TimecodeProvider_ArtNet);
        group->TCArtNet.SetSilently(followed);
        // And one following the device's own timecode: the devices go at step 17, the groups
        // later, and the local entry's removal notice (step 20) reaches every group between.
        VXTimelineGroup* byDevice = timelines->MakeGroup("Follows device TC");
        followedDevice = dynamic_cast<TimecodeDeviceSource*>(FindDeviceNodeById(7002));
        if (!byDevice || !followedDevice) return;
        timelines->Groups.PushBack(byDevice);
        byDevice->TCProvider.SetSilently(TimecodeProvider_Device);
        byDevice->TCDevice.SetSilently(followedDevice);
        GetProjectManager()->RegisterResetStep(18, [this] {
            groupsFollowingDeviceGone = 0;
            if (TimelineManager* m = GetTimelineManager())
                for (VXTimelineGroup* g : m->Groups.Items())
                    if (g && g->TCDevice.current == followedDevice) ++groupsFollowingDeviceGone;
            undoStepsAfterDevices = GetUndoController() ? GetUndoController()->History().size() : 99;
        });
        // The step right after the DMX controller's (12) and long before the groups go (21).
        GetProjectManager()->RegisterResetStep(13, [this] {
            groupsFollowingGone = 0;
            if (TimelineManager* m = GetTimelineManager())
                for (VXTimelineGroup* g : m->Groups.Items())
                {
                    if (g && g->TCArtNet.current == followed) ++groupsFollowingGone;
                    if (g) ++groupsAtStep;
                }
            inputListed = IsObjectListed(followedObject);
            // The groups letting go is part of the reset, no edit the user could undo.
            if (UndoController* undo = GetUndoController()) undoSteps = undo->History().size();
        });
        populated = true;
    }
    ArtNetTimecodeSource* followed = nullptr;
    TimecodeDeviceSource* followedDevice = nullptr;
    int groupsFollowingDeviceGone = -1;
    size_t undoStepsAfterDevices = 99;
    int groupsFollowingGone = -1;
    int groupsAtStep = 0;
    VXObject* followedObject = nullptr;
    bool inputListed = true;
    size_t undoSteps = 99;

    bool clearProject = true;
    int updates = 0;
    int holders = 0;
    bool populated = false;
    bool cleared = false;
    bool deviceGone = false;
    int dangling = -1;
    std::string savedText;
};
}  // namespace

TEST(ProjectClear, ObjectsThatReadADeviceGoBeforeTheDeviceSoNothingPointsAtItAfterwards)
{
    vxtest::ScopedAppFolders folders;
    ClearProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", "clear-holders" + std::to_string(getpid()), 8), 0);
    ASSERT_TRUE(app.populated);
    EXPECT_EQ(app.holders, 3);
    ASSERT_TRUE(app.cleared);
    EXPECT_TRUE(app.deviceGone);
    EXPECT_EQ(app.dangling, 0);
    EXPECT_EQ(app.groupsFollowingGone, 0) << "a group still pointed at the removed timecode input";
    EXPECT_GE(app.groupsAtStep, 1) << "the groups go at a later step";
    EXPECT_FALSE(app.inputListed) << "the input went at the DMX controller's step";
    EXPECT_EQ(app.undoSteps, 0u);
    EXPECT_EQ(app.groupsFollowingDeviceGone, 0) << "a group still pointed at the removed device";
    EXPECT_EQ(app.undoStepsAfterDevices, 0u);
    EXPECT_EQ(app.savedText.find("Tracker in"), std::string::npos);
}

TEST(ProjectClear, AProgramEndingWithObjectsThatReadADeviceShutsDownCleanly)
{
    vxtest::ScopedAppFolders folders;
    ClearProbe app;
    app.clearProject = false;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", "end-holders" + std::to_string(getpid()), 6), 0);
    ASSERT_TRUE(app.populated);
    EXPECT_EQ(app.holders, 3);
    EXPECT_FALSE(app.cleared);
}
