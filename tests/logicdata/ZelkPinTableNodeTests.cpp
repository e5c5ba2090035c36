// The pin table node on a real stage object: the mesh it hands to the 3D model object is read
// back through the mesh hook, with payloads from well formed to hostile.
#include "logic/LogicTestKit.h"

#include "core/util/JsonWriter.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "logicdata/ZelkPinTableNode.h"
#include "stage/ViewportActor.h"

#include <glm/common.hpp>
#include <cmath>
#include <limits>

namespace
{
class ZelkPinTableTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        GetModelMeshLinks().replaceMesh = [this](ViewportActor* object, TriMesh m) {
            meshTarget = object;
            mesh = std::move(m);
            ++meshes;
        };
        model = CreateObjectWithNewId<ViewportActor>(glm::vec3(0.0f), glm::vec3(1.0f));
        model->Type = static_cast<ViewportActorType>(kStageType3DModel);
        node = Make(kZelkPinTableNodeType);
        static_cast<VFullElementInput*>(node->inputs[1])->reference.SetSilently(model);
    }
    void TearDown() override
    {
        GetModelMeshLinks().replaceMesh = nullptr;
        LogicNodesTest::TearDown();
    }
    void Run(const std::string& payload, int32_t x = 0, int32_t y = 0)
    {
        static_cast<VStringInput*>(node->inputs[0])->value.SetSilently(payload);
        SetInt(node, 2, x);
        SetInt(node, 3, y);
        node->ranThisFrame = false;
        node->Execute(nullptr);
    }
    int32_t Height() const { return static_cast<VIntegerOutput*>(node->outputs[2])->value; }
    glm::vec3 Low() const
    {
        glm::vec3 low(std::numeric_limits<float>::max());
        for (const glm::vec3& p : mesh.positions) low = glm::min(low, p);
        return low;
    }
    glm::vec3 High() const
    {
        glm::vec3 high(std::numeric_limits<float>::lowest());
        for (const glm::vec3& p : mesh.positions) high = glm::max(high, p);
        return high;
    }

    ViewportActor* model = nullptr;
    VLayerNode* node = nullptr;
    ViewportActor* meshTarget = nullptr;
    TriMesh mesh;
    int meshes = 0;
};

TEST_F(ZelkPinTableTest, PinsBecomeBoxesStandingOnTheGroundCentredOnTheObject)
{
    ASSERT_FALSE(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(kZelkPinTableNodeType), 1)) << "hidden";
    EXPECT_EQ(node->outputs.size(), 3u);
    EXPECT_EQ(Height(), -1);
    // Two rows of two, 30 mm boxes 1 mm apart; the pin at 0.5 mm gets no box but counts.
    Run(R"({"pins": [{"id": "000.000", "position": 100}, {"id": "000.001", "position": "50.7"},
                     {"id": "001.000", "position": 0.5}, {"id": "001.001", "position": 20}]})",
        1, 0);
    ASSERT_EQ(meshes, 1);
    EXPECT_EQ(meshTarget, model);
    EXPECT_EQ(mesh.GetNumVertices(), 3u * 24u);
    EXPECT_EQ(mesh.GetNumTriangles(), 3u * 12u);
    EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
    EXPECT_EQ(mesh.texCoords0.size(), mesh.positions.size());
    for (uint32_t index : mesh.indices) EXPECT_LT(index, mesh.GetNumVertices());
    // extent = 1 x 1 mm + 2 x 30 mm = 61 mm on both axes, centred.
    EXPECT_NEAR(Low().x, -0.0305f, 1e-6f);
    EXPECT_NEAR(High().x, 0.0305f, 1e-6f);
    EXPECT_NEAR(Low().z, -0.0305f, 1e-6f);
    EXPECT_NEAR(High().z, 0.0305f, 1e-6f);
    EXPECT_NEAR(Low().y, 0.0f, 1e-7f);
    EXPECT_NEAR(High().y, 0.1f, 1e-6f);
    EXPECT_EQ(Height(), 50);  // column 1, row 0, truncated
    Run(R"({"pins": [{"id": "001.000", "position": 0.5}]})", 0, 1);
    EXPECT_EQ(Height(), 0);
}

TEST_F(ZelkPinTableTest, FlipsMirrorTheGridAndSettingsRoundTrip)
{
    const std::string payload = R"({"pins": [{"id": "0.0", "position": 10}, {"id": "0.2", "position": 40}]})";
    Run(payload);
    const float unflippedLowX = Low().x;
    // The tall pin (column 2) sits on the right; flipped it sits on the left.
    auto tallestX = [&] {
        float x = 0.0f, top = -1.0f;
        for (const glm::vec3& p : mesh.positions)
            if (p.y > top) top = p.y, x = p.x;
        return x;
    };
    EXPECT_GT(tallestX(), 0.0f);
    auto* zelk = static_cast<VXZELKJSONPinTableNode*>(node);
    zelk->FlipX.SetSilently(true);
    Run(payload);
    EXPECT_LT(tallestX(), 0.0f);
    EXPECT_FLOAT_EQ(Low().x, unflippedLowX);

    zelk->BoxSize.SetSilently(12.5f);
    zelk->random = false;
    std::string data;
    {
        JsonWriter writer(data);
        zelk->WriteData(writer);
    }
    auto* read = static_cast<VXZELKJSONPinTableNode*>(Make(kZelkPinTableNodeType));
    rapidjson::Document document;
    document.Parse(data.c_str());
    read->ReadData(document);
    EXPECT_FLOAT_EQ(read->BoxSize.Value(), 12.5f);
    EXPECT_FLOAT_EQ(read->BoxSpacing.Value(), 1.0f);
    EXPECT_TRUE(read->FlipX.Value());
    EXPECT_FALSE(read->FlipY.Value());
    EXPECT_FALSE(read->random);
    // Only JSON true sets a flag.
    document.Parse(R"({"flipX": 1, "random": "yes"})");
    read->ReadData(document);
    EXPECT_FALSE(read->FlipX.Value());
    EXPECT_FALSE(read->random);
}

// Sizes whose float needs more than the record's eight decimal places: read back they are the
// same floats, and a second save writes the same text.
TEST_F(ZelkPinTableTest, SmallBoxSizesReadBackAsTheSameFloats)
{
    auto* zelk = static_cast<VXZELKJSONPinTableNode*>(node);
    zelk->BoxSize.SetSilently(0.0036f);
    zelk->BoxSpacing.SetSilently(0.081234567f);
    auto write = [](VXZELKJSONPinTableNode& n) {
        std::string data;
        JsonWriter writer(data);
        n.WriteData(writer);
        return data;
    };
    const std::string first = write(*zelk);
    auto* read = static_cast<VXZELKJSONPinTableNode*>(Make(kZelkPinTableNodeType));
    rapidjson::Document document;
    document.Parse(first.c_str());
    read->ReadData(document);
    EXPECT_EQ(read->BoxSize.Value(), 0.0036f);
    EXPECT_EQ(read->BoxSpacing.Value(), 0.081234567f);
    EXPECT_EQ(write(*read), first);
}

TEST_F(ZelkPinTableTest, MalformedPinsAreSkippedOneByOneAndBadPayloadsChangeNothing)
{
    Run(R"({"pins": [{"position": 30}, {"id": "dummy", "position": 30}, {"id": "1.2.3", "position": 30},
                     {"id": "12", "position": 30}, {"id": "0.0"}, {"id": "0.1", "position": "high"},
                     {"id": "0.2", "position": [1]}, 7, {"id": "x.y", "position": 1e30},
                     {"id": "2.3", "position": 30}]})",
        3, 2);
    // "high" reads as 0 (kept, no box); "x.y" is row 0, column 0 with a huge height.
    ASSERT_EQ(meshes, 1);
    EXPECT_EQ(mesh.GetNumVertices(), 2u * 24u);
    EXPECT_EQ(Height(), 30);
    Run(R"({"pins": [{"id": "0.0", "position": 1e30}]})", 0, 0);
    EXPECT_EQ(Height(), 2147483647);  // saturated, not undefined
    const int before = meshes;
    for (const char* bad : {"not json", "[]", "{\"pins\": 3}", "{\"pins\": []}", "{\"other\": []}",
                            "{\"pins\": [{\"id\": \"dummy\", \"position\": 3}]}"})
    {
        Run(bad, 0, 0);
        EXPECT_EQ(Height(), -1) << bad;
    }
    EXPECT_EQ(meshes, before);
}

TEST_F(ZelkPinTableTest, PinIndicesAtTheEndsOfTheIntegerRangeStillCentreTheGrid)
{
    // One pin, two boxes wide of grid maxima: its box centre lies at index i of a grid of
    // maxColumn + 1 columns, so x = half + i (box + gap) - extent / 2 in exact arithmetic.
    struct Case
    {
        const char* id;
        bool flipX;
        double index;      // the column index the box is placed at
        double maxColumn;  // the grid's largest column
    };
    const double box = 0.030, gap = 0.001;
    for (const Case& c : {Case{"0.2147483647", false, 2147483647.0, 2147483647.0},
                          Case{"0.99999999999", false, 2147483647.0, 2147483647.0},
                          Case{"0.-2147483648", true, 1.0 + 2147483648.0, 1.0},
                          Case{"0.-99999999999", true, 1.0 + 2147483648.0, 1.0}})
    {
        auto* zelk = static_cast<VXZELKJSONPinTableNode*>(node);
        zelk->FlipX.SetSilently(c.flipX);
        meshes = 0;
        Run(std::string(R"({"pins": [{"id": ")") + c.id + R"(", "position": 10}]})");
        ASSERT_EQ(meshes, 1) << c.id;
        const double extent = c.maxColumn * gap + (c.maxColumn + 1.0) * box;
        const double expected = box / 2.0 + c.index * (box + gap) - extent / 2.0;
        const double centre = (static_cast<double>(Low().x) + static_cast<double>(High().x)) / 2.0;
        EXPECT_NEAR(centre, expected, std::fabs(expected) * 1e-4) << c.id;
    }
}

TEST_F(ZelkPinTableTest, HeightsAndSizesBeyondTheFloatRangeNeverPutNonFiniteVerticesIntoTheMesh)
{
    auto finite = [this] {
        for (const glm::vec3& p : mesh.positions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        return true;
    };
    auto* zelk = static_cast<VXZELKJSONPinTableNode*>(node);
    // Heights that no float holds are no heights: those pins are skipped, the good one stays.
    for (const char* height : {"1e39", "-1e39", "\"1e400\"", "\"inf\"", "\"-inf\"", "\"nan\""})
    {
        meshes = 0;
        Run(std::string(R"({"pins": [{"id": "0.0", "position": )") + height +
                R"(}, {"id": "1.1", "position": 20}]})",
            0, 0);
        ASSERT_EQ(meshes, 1) << height;
        EXPECT_EQ(mesh.GetNumVertices(), 24u) << height;
        EXPECT_TRUE(finite()) << height;
        EXPECT_EQ(Height(), -1) << height;
    }
    // Box sizes and gaps from a file or a typed value: a grid too large for a float builds no
    // box at all rather than boxes at infinity.
    struct Case
    {
        const char* data;
        const char* pins;
    };
    for (const Case& c : {Case{R"({"boxWH": 1e39})", R"({"pins": [{"id": "0.0", "position": 10}]})"},
                          Case{R"({"boxSpacing": -1e39})", R"({"pins": [{"id": "0.0", "position": 10}]})"},
                          Case{R"({"boxWH": 3e38})", R"({"pins": [{"id": "0.2000000000", "position": 10}]})"}})
    {
        zelk->BoxSize.SetSilently(30.0f);
        zelk->BoxSpacing.SetSilently(1.0f);
        rapidjson::Document document;
        document.Parse(c.data);
        zelk->ReadData(document);
        EXPECT_TRUE(std::isfinite(zelk->BoxSize.Value())) << c.data;
        EXPECT_TRUE(std::isfinite(zelk->BoxSpacing.Value())) << c.data;
        meshes = 0;
        Run(c.pins);
        ASSERT_EQ(meshes, 1) << c.data;
        EXPECT_TRUE(finite()) << c.data;
    }
    zelk->BoxSize.SetSilently(std::numeric_limits<float>::infinity());
    Run(R"({"pins": [{"id": "0.0", "position": 10}]})");
    EXPECT_TRUE(finite());
    EXPECT_EQ(mesh.GetNumVertices(), 0u);
}

TEST_F(ZelkPinTableTest, AHugePayloadIsBoundedToItsFirstPinsWithOneLogLine)
{
    // About 3.6 MB of outside text: 80,000 pins on a 400 x 200 grid.
    std::string payload = "{\"pins\": [";
    for (int i = 0; i < 80000; ++i)
        payload += "{\"id\": \"" + std::to_string(i / 400) + "." + std::to_string(i % 400) + "\", \"position\": 2},";
    payload.back() = ']';
    payload += "}";
    Run(payload, 399, 199);
    ASSERT_EQ(meshes, 1);
    EXPECT_EQ(mesh.GetNumVertices(), kMaxZelkPins * 24u);
    EXPECT_EQ(Height(), -1);  // row 199 lies beyond the pins used
    Run(payload, 0, 0);
    EXPECT_EQ(Height(), 2);
    const std::string text = logCapture.Text();
    const size_t first = text.find("holds 14464 pins more than the 65536 used");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("pins more than", first + 20), std::string::npos);
}

TEST_F(ZelkPinTableTest, OnlyA3DModelObjectTakesTheMeshAndAnEmptyPayloadBuildsTheTestGrid)
{
    model->Type = ViewportActorType_Canvas;
    Run(R"({"pins": [{"id": "0.0", "position": 10}]})");
    EXPECT_EQ(meshes, 0);
    EXPECT_EQ(Height(), -1);
    model->Type = static_cast<ViewportActorType>(kStageType3DModel);
    static_cast<VXZELKJSONPinTableNode*>(node)->random = false;
    Run("", 49, 31);
    ASSERT_EQ(meshes, 1);
    EXPECT_EQ(mesh.GetNumVertices(), 32u * 50u * 24u);  // every test pin is at least 5 mm
    EXPECT_EQ(Height(), 1519);  // 5 x 0.2 x 31 x 49 = 1519.0
    EXPECT_EQ(ZelkTestPayload(false).substr(0, 53), "{\"pins\": [{ \"id\": \"000.000\", \"position\": 5.00},{ \"id\"");
}
} // namespace
