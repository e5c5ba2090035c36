// The camera-tracker receivers as the Devices window and a project make them: one maker per
// type id, the defaults of each, and the device's "Data" read and written back as stored.
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"

#include <gtest/gtest.h>

namespace
{
class CameraTrackerMakersTest : public trackertest::TrackerWorld
{
protected:
    void SetUp() override
    {
        TrackerWorld::SetUp();
        RegisterTrackingDeviceMakers();
    }
    void TearDown() override
    {
        UnregisterTrackingDevices();
        TrackerWorld::TearDown();
    }
};

TEST_F(CameraTrackerMakersTest, EachTypeIsMadeWithItsDefaultsAndItsDataComesBackAsStored)
{
    struct Case
    {
        int32_t type;
        int32_t port;
        bool (*isClass)(VDeviceNode*);
    } cases[] = {
        {DeviceType_FreeDReceiver, 30261, [](VDeviceNode* d) { return dynamic_cast<FreeDReceiverDeviceNode*>(d) != nullptr; }},
        {DeviceType_StypeReceiver, 30267, [](VDeviceNode* d) { return dynamic_cast<StypeReceiverDeviceNode*>(d) != nullptr; }},
        {DeviceType_MoSysReceiver, 30265, [](VDeviceNode* d) { return dynamic_cast<MoSysReceiverDeviceNode*>(d) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        VDeviceNode* d = CreateDeviceNodeOfType(c.type, glm::vec2(0.0f));
        ASSERT_NE(d, nullptr) << c.type;
        EXPECT_TRUE(c.isClass(d)) << c.type;
        EXPECT_EQ(d->DeviceType(), c.type);
        EXPECT_EQ(d->Port.Value(), c.port);
        EXPECT_FALSE(d->IsSender);
        EXPECT_TRUE(d->nodeFlags & DeviceFlag_CanRunOnMachines);
        EXPECT_TRUE(d->nodeFlags & DeviceFlag_CanTransmit);
        EXPECT_FALSE(d->Running.Value());

        const std::string stored = R"({"Address": "10.0.0.7","Local Port": 4100,"Latency": 3})";
        rapidjson::Document doc;
        doc.Parse(stored.c_str());
        const size_t history = undo->History().size();
        d->ReadDeviceJson(doc);
        EXPECT_EQ(undo->History().size(), history);  // read without an undo record
        EXPECT_EQ(d->Port.Value(), 4100);
        std::string text;
        JsonWriter w(text);
        d->WriteDeviceJson(w);
        EXPECT_EQ(text, stored) << c.type;
        // A stored latency beyond the field's range is kept inside it.
        doc.Parse(R"({"Latency": 9000})");
        d->ReadDeviceJson(doc);
        EXPECT_EQ(static_cast<VReceiverTrackerDeviceNode*>(d)->Latency, 512);
    }
}
}  // namespace
