// Small object classes and a fixture for the object-model tests: a fresh master list, undo
// controller and cluster record per test.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/VXProperty.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "core/util/MachineEntry.h"

#include <gtest/gtest.h>

// An object with one property of each common kind.
class TestThing : public VXObject
{
public:
    // Hand-written undo records name these properties by the ids given here, so "PropId" 1 means
    // Count. Count, Level and Where also get QueueLiveEditCallback, while Label and Other have
    // only RecordPropertyChange.
    explicit TestThing(uint32_t id, VXObjectType kind = VXType_Device)
        : VXObject(id, kind),
          Count(this, 1, 0, RecordPropertyChange, QueueLiveEditCallback),
          Level(this, 2, 0.0f, RecordPropertyChange, QueueLiveEditCallback),
          Where(this, 3, glm::vec3(0.0f), RecordPropertyChange, QueueLiveEditCallback),
          Label(this, 4, std::string(), RecordPropertyChange),
          Other(this, 5, nullptr, RecordPropertyChange)
    {
        AddProperty(&Count);
        AddProperty(&Level);
        AddProperty(&Where);
        AddProperty(&Label);
        AddProperty(&Other);
    }
    // Only Count is written, so an object rebuilt from this JSON can get back Count alone; the
    // other four properties stay at their constructor defaults.
    void WriteJson(JsonWriter& w) override
    {
        w.Key("Count");
        w.Int(Count.current);
    }
    // Keeps the ids in order of arrival, repeats included, so a test can check how often the owner
    // was told.
    void OnPropertyChanged(int id) override { changed.push_back(id); }

    VXProperty<int32_t> Count;
    VXProperty<float> Level;
    VXProperty<glm::vec3> Where;
    VXProperty<std::string> Label;
    VXObjectRefProperty<TestThing> Other;
    std::vector<int> changed;
};

// A peer entry as the cluster would fill it in.
struct TestMachine : MachineEntry
{
    int32_t role = MachineRole_Primary;
    std::string machineName = "host", groupName = "Group1", name = "host", addr = "127.0.0.1";
    int32_t state = 0;
    bool playStateEditing = false;
    uint32_t reportedCount = 0;
    bool knowsCount = false;

    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return machineName; }
    std::string GroupName() const override { return groupName; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return addr; }
    int32_t DataConnectionState() const override { return state; }
    bool PlayStateEditing() const override { return playStateEditing; }
    // Without knowsCount the default reportedCount of 0 would differ from a local count of, say,
    // 3, so an entry that has reported nothing counts as equal.
    bool ObjectCountDiffers(uint32_t local) const override { return knowsCount && reportedCount != local; }
};

class ObjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        SetClusterLink(nullptr);
        // The default link outlives a test. A test may turn it on and leave it so, because the
        // next SetUp clears its messages, flag and request count.
        DefaultClusterLink().sent.clear();
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().dataRequests = 0;
        GetObjectModelHooks() = ObjectModelHooks{};
        MachineEntryList().clear();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        // The controller is uninstalled before it is destroyed, so the installed pointer does not
        // dangle. The objects are released earlier still, while the controller exists.
        SetUndoController(nullptr);
        undo.reset();
        MachineEntryList().clear();
        // Tests install hooks that capture their locals by reference, such as a refresh counter,
        // and those locals are gone once the test body ends.
        GetObjectModelHooks() = ObjectModelHooks{};
    }
    std::vector<SentClusterMessage>& Sent() { return DefaultClusterLink().sent; }

    std::unique_ptr<UndoController> undo;
};
