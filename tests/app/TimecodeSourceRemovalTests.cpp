// A timeline group taking its timecode from a receiver device, in the running program: the
// receiver deleted from the device list leaves the group without a source, undoing the deletion
// gives it back, and the frames after it run on.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "support/TestFolders.h"
#include "timeline/TimecodeSource.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace
{
class ReceiverRemovalProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 3) RemoveTheReceiver();
        else if (updates > 3 && step == 5) ++framesAfter;
    }

    void RemoveTheReceiver()
    {
        TimelineManager* manager = GetTimelineManager();
        DeviceController* devices = GetDeviceController();
        UndoController* undo = GetUndoController();
        if (!manager || !devices || !undo) return;
        step = 1;
        undo->BeginTransaction("Add MIDI receiver");
        if (manager->Groups.Empty()) manager->CreateGroup();
        VDeviceNode* device = CreateDeviceNodeOfType(DeviceType_MidiReceiver, glm::vec2(0.0f));
        const bool added = device && devices->AddDevice(device);
        undo->EndTransaction(true);
        auto* receiver = dynamic_cast<TimecodeDeviceSource*>(device);
        if (!added || !receiver || manager->Groups.Empty()) return;
        receiverId = dynamic_cast<VXObject*>(device)->VXId();
        group = manager->Groups.Items().front();
        step = 2;

        undo->BeginTransaction("Timecode source");
        group->SetDeviceSource(receiver);
        group->Engaged.Set(true);
        undo->EndTransaction(true);
        providerBefore = group->TCProvider.Value();
        step = 3;

        // The Delete of the device list.
        undo->BeginTransaction("Remove device");
        devices->RemoveDevice(device);
        undo->EndTransaction(true);
        providerAfter = group->TCProvider.Value();
        sourceCleared = group->TCDevice.Value() == nullptr;
        if (!sourceCleared)
        {
            // The group still names the deleted receiver: taken away here, so that the run
            // reports it rather than reading freed memory in the next frame.
            group->TCDevice.SetSilently(nullptr);
            group->TCProvider.SetSilently(TimecodeProvider_None);
        }
        step = 4;

        // Undoing the Delete brings the receiver back, and the group follows it again.
        const uint32_t deviceId = receiverId;
        if (!undo->Undo()) return;
        providerAfterUndo = group->TCProvider.Value();
        VXObject* back = group->TCDevice.Value() ? dynamic_cast<VXObject*>(group->TCDevice.Value()) : nullptr;
        sourceBackAfterUndo = back && back->VXId() == deviceId && IsObjectListed(back);
        step = 5;
    }

    int updates = 0;
    int step = 0;
    int framesAfter = 0;
    VXTimelineGroup* group = nullptr;
    int32_t providerBefore = -1;
    int32_t providerAfter = -1;
    bool sourceCleared = false;
    uint32_t receiverId = 0;
    int32_t providerAfterUndo = -1;
    bool sourceBackAfterUndo = false;
};
} // namespace

TEST(TimecodeSourceRemoval, ADeletedReceiverLeavesItsGroupWithoutASourceAndTheShowRunsOn)
{
    vxtest::ScopedAppFolders folders;
    ReceiverRemovalProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataReceiverRemoval_" + std::to_string(getpid()), 8), 0);
    ASSERT_EQ(app.step, 5);
    EXPECT_EQ(app.providerBefore, TimecodeProvider_Device);
    EXPECT_TRUE(app.sourceCleared);
    EXPECT_EQ(app.providerAfter, TimecodeProvider_None);
    EXPECT_EQ(app.providerAfterUndo, TimecodeProvider_Device);
    EXPECT_TRUE(app.sourceBackAfterUndo);
    // The group's intake ran in every frame after the removal.
    EXPECT_GE(app.framesAfter, 3);
}
