// Asset and device pins: made by the pin factories for types 19 and 18, their "Data" records
// (the reference as "Parent", the asset filter and the kind derived from it), the asset kind
// learnt from a found asset, the value an input reads through a wire, and the references
// dropped when their object leaves the project.
#include "GraphTestKit.h"

#include "core/util/LogCapture.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/PinFactories.h"

namespace
{
class ReferencePinTest : public GraphTest
{
protected:
    void TearDown() override
    {
        GetAssetKindQuery() = nullptr;
        GraphTest::TearDown();
    }
    static std::string DataJson(VNodeInputOutput& pin)
    {
        std::string out;
        JsonWriter w(out, JsonWriter::CompactStyle());
        pin.WriteData(w);
        return out;
    }
    static void ReadDataText(VNodeInputOutput& pin, const std::string& text)
    {
        rapidjson::Document d = Parse(text);
        ASSERT_FALSE(d.HasParseError()) << text;
        pin.ReadData(d);
    }
};
}  // namespace

TEST_F(ReferencePinTest, TheFactoriesMakeAssetPins)
{
    TestNode* node = MakeNode();
    auto asset = CreateInputPin(PinDataType_Asset, "Asset", node, 0);
    ASSERT_NE(dynamic_cast<VAssetInput*>(asset.get()), nullptr);
    EXPECT_NE(dynamic_cast<VAssetOutput*>(CreateOutputPin(PinDataType_Asset, "Asset", node).get()), nullptr);
    auto* a = static_cast<VAssetInput*>(asset.get());
    EXPECT_EQ(a->filter, kAssetPinDefaultFilter);
    EXPECT_EQ(a->kind, 0);
    EXPECT_EQ(a->version, -1);
    EXPECT_FLOAT_EQ(a->widgetWidth, 120.0f);
    EXPECT_EQ(DataJson(*a), R"({"Filter":1278})");
}

TEST_F(ReferencePinTest, AssetDataReadsTheReferenceFilterAndKind)
{
    TestNode* node = MakeNode();
    TestNode* video = MakeNode(2);  // stands for an asset of kind 2
    GetAssetKindQuery() = [video](VXObject* o) { return o == video ? 2 : 0; };
    const std::string parent = std::to_string(video->VXId());
    struct Case
    {
        const char* name;
        std::string data;
        int32_t kindBefore;
        bool referenced;
        int32_t filter, kind, version;
        bool warned;  // a stored reference that names no asset is logged
    } cases[] = {
        {"parent without filter", R"({"Parent": )" + parent + "}", 0, true, 2, 2, 0, false},
        {"filter without parent", R"({"Filter": 8})", 0, false, 8, 8, -1, false},
        {"image filter means video", R"({"Filter": 1})", 0, false, 1, 2, -1, false},
        {"kind kept when set", R"({"Filter": 10})", 8, false, 10, 8, -1, false},
        {"unknown parent", R"({"Parent": 99999, "Filter": 32})", 4, false, 32, 32, -1, true},
        {"not an asset", R"({"Parent": )" + std::to_string(node->VXId()) + "}", 0, false, 1278, 0, -1, true},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        VAssetInput pin("Asset", node, 0);
        pin.kind = c.kindBefore;
        ReadDataText(pin, c.data);
        EXPECT_EQ(log.Contains("\"Asset\": the stored reference names object"), c.warned) << c.name << log.Text();
        EXPECT_EQ(pin.reference.Value() == video, c.referenced) << c.name;
        EXPECT_EQ(pin.filter, c.filter) << c.name;
        EXPECT_EQ(pin.kind, c.kind) << c.name;
        EXPECT_EQ(pin.version, c.version) << c.name;
    }

    VAssetInput pin("Asset", node, 0);
    pin.filter = 2;
    pin.reference.SetSilently(video);
    EXPECT_EQ(DataJson(pin), R"({"Parent":)" + parent + R"(,"Filter":2})");
    // Picks move both counters on.
    pin.Pick(node);
    pin.Pick(video);
    EXPECT_EQ(pin.version, 1);
    EXPECT_EQ(pin.changeCount, 2);
}

TEST_F(ReferencePinTest, InputsReadThroughWiresAndDropRemovedObjects)
{
    TestNode* node = MakeNode();
    TestNode* device = MakeNode(3);
    VAssetInput asset("Asset", node, 0);
    VAssetOutput source("Asset", node);
    asset.reference.SetSilently(device);
    EXPECT_EQ(asset.GetObject(), device);
    source.AdoptValue(&asset);
    EXPECT_EQ(source.object, device);
    asset.reference.SetSilently(nullptr);
    asset.Connect(&source);
    EXPECT_EQ(asset.GetObject(), device);  // the wire's asset

    VXObject* removed = device;
    EXPECT_TRUE(source.OnObjectRemoved(RemovalPayload(removed)));
    EXPECT_EQ(source.object, nullptr);
    asset.Disconnect(&source);
}
