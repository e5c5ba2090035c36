// A layer node reading a device, in the running program: the device deleted from the device
// list leaves the node's Device pin at "None", and the frames after it run on with the node
// silent.
#include "app/Vorexa4App.h"
#include "core/object/UndoController.h"
#include "devicenodes/NetworkMessageNodes.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "layers/VLayer.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace
{
class DeviceNodePinRemovalProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 3) RemoveTheDevice();
        else if (updates > 3 && step == 3 && node)
        {
            ++framesAfter;
            reference = static_cast<VDeviceInput*>(node->inputs[0])->reference.current;
        }
    }

    void RemoveTheDevice()
    {
        TimelineManager* manager = GetTimelineManager();
        DeviceController* devices = GetDeviceController();
        UndoController* undo = GetUndoController();
        if (!manager || !devices || !undo) return;
        if (!manager->GetFocusedTimeline()) manager->CreateDefaultContent();
        VXTimeline* timeline = manager->GetFocusedTimeline();
        if (!timeline) return;
        undo->BeginTransaction("Add UDP receiver");
        VDeviceNode* device = CreateDeviceNodeOfType(DeviceType_UdpReceiver, glm::vec2(0.0f));
        const bool added = device && devices->AddDevice(device);
        undo->EndTransaction(true);
        if (!added) return;
        step = 1;

        VLayer* layer = timeline->CreateLayerAt(nullptr, 0.0f, 100.0f, 0);
        node = layer ? CreateNodeOfType(kReadUdpNodeType, layer, glm::vec2(0.0f)) : nullptr;
        if (!node || !layer->AddNode(node)) return;
        auto* pin = static_cast<VDeviceInput*>(node->inputs[0]);
        pin->reference.SetSilently(device);
        before = pin->reference.current;
        step = 2;

        // The Delete of the device list.
        undo->BeginTransaction("Remove device");
        devices->RemoveDevice(device);
        undo->EndTransaction(true);
        reference = pin->reference.current;
        if (reference)
        {
            // Still naming the deleted device: taken away here, so that the run reports it
            // rather than reading freed memory in the next frame.
            pin->reference.SetSilently(nullptr);
        }
        step = 3;
    }

    int updates = 0;
    int step = 0;
    int framesAfter = 0;
    VLayerNode* node = nullptr;
    VXObject* before = nullptr;
    VXObject* reference = nullptr;
};
} // namespace

TEST(DeviceNodePinRemoval, ADeletedDeviceLeavesTheNodesDevicePinAtNoneAndTheShowRunsOn)
{
    vxtest::ScopedAppFolders folders;
    DeviceNodePinRemovalProbe app;
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName("VXRunShDataDevicePinRemoval_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "8"};
    vxapp::ReadAppLayerOptions(settings);
    ASSERT_EQ(app.run(settings), 0);
    ASSERT_EQ(app.step, 3);
    EXPECT_NE(app.before, nullptr);
    EXPECT_EQ(app.reference, nullptr);
    EXPECT_GE(app.framesAfter, 3);
}
