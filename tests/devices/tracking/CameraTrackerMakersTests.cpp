// The camera-tracker receivers as the Devices window and a project make them: one maker per
// type id, the defaults of each, and the device's "Data" read and written back as stored.
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"
#include "core/util/JsonWriter.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <iterator>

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
        EXPECT_EQ(static_cast<VReceiverTrackerDeviceNode*>(d)->Latency.Value(), 512);
    }
}

// A project's devices section read back: each tracker receiver keeps the latency its "Data"
// held, under the same key and as the same integer.
TEST_F(CameraTrackerMakersTest, AStoredProjectReadsBackWithEachTrackersLatency)
{
    const int32_t types[] = {DeviceType_PsnReceiver,    DeviceType_StypeReceiver,          DeviceType_FreeDReceiver,
                             DeviceType_MoSysReceiver,  DeviceType_NcamReceiver,           DeviceType_StagePrecisionReceiver,
                             DeviceType_OptiTrackReceiver, DeviceType_ViveTracker};
    const auto saved = [](VDeviceNode& d) {
        std::string text;
        JsonWriter w(text);
        d.WriteDeviceJson(w);
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        return doc.IsObject() && doc.HasMember("Latency") && doc["Latency"].IsInt() ? doc["Latency"].GetInt() : -1;
    };
    int latency = 7;
    for (int32_t type : types)
    {
        auto* d = Add<VReceiverTrackerDeviceNode>(type);
        ASSERT_NE(d, nullptr) << type;
        rapidjson::Document stored;
        stored.Parse(("{\"Latency\": " + std::to_string(latency++) + "}").c_str());
        d->ReadDeviceJson(stored);
    }
    const std::string section = Section();
    controller->Clear();
    ASSERT_NO_FATAL_FAILURE(Read(section));
    std::vector<VDeviceNode*> read;
    ASSERT_TRUE(controller->CollectDevicesByType(read, std::vector<int32_t>(std::begin(types), std::end(types))));
    ASSERT_EQ(read.size(), std::size(types)) << section;
    latency = 7;
    for (int32_t type : types)
    {
        const auto it = std::find_if(read.begin(), read.end(), [type](VDeviceNode* d) { return d->DeviceType() == type; });
        ASSERT_NE(it, read.end()) << type;
        EXPECT_EQ(saved(**it), latency) << type;
        EXPECT_EQ(static_cast<VReceiverTrackerDeviceNode*>(*it)->Latency.Value(), latency) << type;
        ++latency;
    }
    EXPECT_EQ(Section(), section);
}
}  // namespace
