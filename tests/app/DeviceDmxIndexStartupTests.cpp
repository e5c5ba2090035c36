// The DMX index of device nodes as the real start-up binds it: the stage's lookups of kind 18
// ("Device") reach the devices' own index through the devices' registration, the free-index
// search counts past the indexes they hold, and setting one is one undo step.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "stage/SceneRoot.h"
#include "stage/StageDmxIndex.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace
{
struct Lookup
{
    int32_t index;
    int32_t kind;
    int expected;  // the device's place in the list; -1: none
};

class DeviceDmxIndexProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        SceneRoot* root = GetSceneRoot();
        UndoController* undo = GetUndoController();
        if (!root || !undo) return;
        // Senders: nothing is bound to a port while they stand in the list.
        const int32_t held[] = {0, 1, 3, 5, 5};
        std::vector<VDeviceNode*> devices;
        for (int32_t index : held)
        {
            VDeviceNode* device =
                CreateDeviceNodeOfType(DeviceType_OscSender, glm::vec2(96.0f * static_cast<float>(devices.size()), 48.0f));
            if (!device) return;
            device->DMXIndex.SetSilently(index);
            root->DeviceNodeCollection.items.push_back(device);
            devices.push_back(device);
        }
        auto place = [&](VXObject* found) {
            auto* device = dynamic_cast<VDeviceNode*>(found);
            const auto it = std::find(devices.begin(), devices.end(), device);
            return device && it != devices.end() ? static_cast<int>(it - devices.begin()) : -1;
        };
        for (const Lookup& l : lookups) found.push_back(place(FindByDmxIndex(*root, l.index, l.kind, 0)));
        FindFreeDmxIndex(*root, freeFromZero, DmxObjectKind_Device, 0);
        FindFreeDmxIndex(*root, freeFromFour, DmxObjectKind_Device, 0);
        FindFreeDmxIndex(*root, unchangedForCanvases, DmxObjectKind_Canvas, 0);

        undo->ClearHistory();
        setAnswer = SetObjectDmxIndex(257, devices[4]);
        afterSet = devices[4]->DMXIndex.Value();
        entries = undo->History().size();
        undone = undo->Undo();
        afterUndo = devices[4]->DMXIndex.Value();

        auto& items = root->DeviceNodeCollection.items;
        for (VDeviceNode* device : devices)
        {
            items.erase(std::remove(items.begin(), items.end(), device), items.end());
            RemoveObject(device);
        }
        undo->ClearHistory();
        ran = true;
    }

    const std::vector<Lookup> lookups = {
        {5, DmxObjectKind_Device, 3},       // two hold 5: the first in list order
        {3, DmxObjectKind_Device, 2},       {2, DmxObjectKind_Device, -1},
        {-1, DmxObjectKind_Device, -1},     // "Not assigned" names no device
        {0, DmxObjectKind_StageObject, -1}, // devices are not stage objects
        {0, DmxObjectKind_Asset, -1},
    };
    int updates = 0;
    bool ran = false;
    std::vector<int> found;
    int32_t freeFromZero = 0, freeFromFour = 4, unchangedForCanvases = 1;
    bool setAnswer = false, undone = false;
    int32_t afterSet = 0, afterUndo = 0;
    size_t entries = 0;
};
}  // namespace

TEST(DeviceDmxIndexStartup, DeviceLookupsFreeSearchAndSetterReachTheDevicesIndex)
{
    vxtest::ScopedAppFolders folders;
    DeviceDmxIndexProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", "VXRunShDataDeviceDmx_" + std::to_string(getpid()), 3),
              0);
    ASSERT_TRUE(app.ran);
    ASSERT_EQ(app.found.size(), app.lookups.size());
    for (size_t i = 0; i < app.lookups.size(); ++i)
        EXPECT_EQ(app.found[i], app.lookups[i].expected) << "index " << app.lookups[i].index << ", kind " << app.lookups[i].kind;
    // Devices hold 0, 1, 3 and 5: the search from 0 stops at 2, from 4 at 4.
    EXPECT_EQ(app.freeFromZero, 2);
    EXPECT_EQ(app.freeFromFour, 4);
    EXPECT_EQ(app.unchangedForCanvases, 1);
    EXPECT_TRUE(app.setAnswer);
    EXPECT_EQ(app.afterSet, 257);
    EXPECT_EQ(app.entries, 1u) << "one undo step";
    EXPECT_TRUE(app.undone);
    EXPECT_EQ(app.afterUndo, 5);
}
