// The camera geometry nodes made through the node factory as the add-node menu makes them, run
// on their pins: field of view, camera records, camera and pose offsets, coordinate systems,
// and the reading of older node data.
#include "logic/LogicTestKit.h"

#include "core/util/CoordinateConversion.h"
#include "graph/pins/VectorPins.h"
#include "logicdata/CameraGeometryNodes.h"
#include "ui/HeadlessImGui.h"

#include <functional>

#include <glm/gtc/quaternion.hpp>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>

using namespace logictest;

namespace
{
class CameraGeometryNodeTest : public LogicNodesTest
{
protected:
    static void SetVec3(VLayerNode* node, size_t i, const glm::vec3& v)
    {
        static_cast<VVec3Input*>(node->inputs.at(i))->value.SetSilently(v);
    }
    static glm::vec3 OutVec3(VLayerNode* node, size_t i) { return static_cast<VVec3Output*>(node->outputs.at(i))->value; }
    static float OutFloat(VLayerNode* node, size_t i) { return static_cast<VXFloatOutput*>(node->outputs.at(i))->value; }
    static CaptureProperties& OutCamera(VLayerNode* node)
    {
        return static_cast<VCapturePropertiesOutput*>(node->outputs.at(0))->value;
    }
    static void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
    static glm::quat Quat(const CaptureProperties& c)
    {
        return glm::quat(c.rotation[3], c.rotation[0], c.rotation[1], c.rotation[2]);
    }
    static glm::vec3 Position(const CaptureProperties& c) { return {c.position[0], c.position[1], c.position[2]}; }
    static rapidjson::Document Data(const char* text)
    {
        rapidjson::Document d;
        d.Parse(text);
        return d;
    }
};

TEST_F(CameraGeometryNodeTest, EveryNodeComesFromTheMakerTableWithItsPins)
{
    struct Row
    {
        int32_t type;
        size_t inputs, outputs;
    };
    const Row rows[] = {{63, 6, 1}, {68, 2, 1}, {119, 4, 1}, {123, 4, 2}, {128, 3, 2}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        VLayerNode* node = Make(row.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->inputs.size(), row.inputs);
        EXPECT_EQ(node->outputs.size(), row.outputs);
    }
}

TEST_F(CameraGeometryNodeTest, FieldOfViewFromLensData)
{
    VLayerNode* node = Make(kCalculateFovNodeType);
    ASSERT_NE(node, nullptr);
    struct Case
    {
        float focal, aperture, fov;
    };
    // The defaults first; the 1/3.14 factor makes 8.8022 rather than 8.7977.
    const Case cases[] = {{35.0f, 5.3848f, 8.8022f}, {0.0f, 5.3848f, 180.0913f}, {10.0f, 20.0f, 90.0f * 3.1415927f / 3.14f}};
    for (const Case& c : cases)
    {
        SetFloat(node, 0, c.focal);
        SetFloat(node, 1, c.aperture);
        node->Update(nullptr);
        EXPECT_NEAR(OutFloat(node, 0), c.fov, 1e-3f) << c.focal;
    }
}

// Lens data that gives no angle (no focal length and no aperture, or a value that is no number
// from a wire) leaves the field of view as it was, so a camera fed by it never gets a NaN.
TEST_F(CameraGeometryNodeTest, LensDataThatGivesNoAngleLeavesTheFieldOfView)
{
    VLayerNode* node = Make(kCalculateFovNodeType);
    ASSERT_NE(node, nullptr);
    node->Update(nullptr);
    const float before = OutFloat(node, 0);
    ASSERT_NEAR(before, 8.8022f, 1e-3f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float lens[][2] = {{0.0f, 0.0f}, {nan, 5.3848f}, {35.0f, nan}, {INFINITY, INFINITY}};
    for (const auto& row : lens)
    {
        SetFloat(node, 0, row[0]);
        SetFloat(node, 1, row[1]);
        node->Update(nullptr);
        EXPECT_EQ(OutFloat(node, 0), before) << row[0] << " " << row[1];
    }
}

TEST_F(CameraGeometryNodeTest, CreateCameraPropertiesAndItsReset)
{
    auto* node = static_cast<VCreateCapturePropertiesNode*>(Make(kCreateCameraPropertiesNodeType));
    ASSERT_NE(node, nullptr);
    SetVec3(node, 0, {1, 2, 3});
    SetVec3(node, 1, {0, 90, 0});
    SetFloat(node, 2, 60.0f);
    SetFloat(node, 5, 500.0f);
    OutCamera(node).focalLength = 77.0f;
    node->Update(nullptr);
    const CaptureProperties& out = OutCamera(node);
    ExpectNear(Position(out), {1, 2, 3});
    ExpectNear(Quat(out) * glm::vec3(0, 0, 1), {1, 0, 0});
    EXPECT_FLOAT_EQ(out.fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(out.aspectRatio, 1.7810761f);
    EXPECT_FLOAT_EQ(out.farClip, 500.0f);
    EXPECT_FLOAT_EQ(out.focalLength, 77.0f);  // the further floats keep the output's own values

    // Reset puts the own values back, even where a wire feeds the pin, in one undo step.
    VLayerNode* fov = Make(kCalculateFovNodeType);
    Wire(fov->outputs[0], node->inputs[2]);
    node->ResetToDefaults();
    EXPECT_EQ(static_cast<VVec3Input*>(node->inputs[0])->value.Value(), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[2])->value.Value(), 35.0f);
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[5])->value.Value(), 100.0f);
    undo->Undo();
    EXPECT_EQ(static_cast<VVec3Input*>(node->inputs[0])->value.Value(), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[5])->value.Value(), 500.0f);
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[2])->value.Value(), 60.0f);
}

TEST_F(CameraGeometryNodeTest, CameraOffsetMovesInTheFrameOfItsMode)
{
    // The camera looks along +x (90 degrees about y); the offset is 1 along z and a turn of 90
    // degrees about x.
    VLayerNode* source = Make(kCreateCameraPropertiesNodeType);
    SetVec3(source, 0, {10, 0, 0});
    SetVec3(source, 1, {0, 90, 0});
    VLayerNode* node = Make(kCameraOffsetNodeType);
    Wire(source->outputs[0], node->inputs[0]);
    source->Update(nullptr);
    SetVec3(node, 1, {0, 0, 1});
    SetVec3(node, 2, {90, 0, 0});
    const glm::quat q(glm::vec3(0, 90, 0) * 0.017453292f);
    const glm::quat r(glm::vec3(90, 0, 0) * 0.017453292f);

    SetInt(node, 3, 0);  // Local: along the camera's own z, which points along world x
    node->Update(nullptr);
    ExpectNear(Position(OutCamera(node)), {11, 0, 0});
    ExpectNear(Quat(OutCamera(node)) * glm::vec3(0, 0, 1), (q * r) * glm::vec3(0, 0, 1));

    SetInt(node, 3, 1);  // Global: along the world's z
    node->Update(nullptr);
    ExpectNear(Position(OutCamera(node)), {10, 0, 1});
    ExpectNear(Quat(OutCamera(node)) * glm::vec3(0, 0, 1), (r * q) * glm::vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(OutCamera(node).aspectRatio, 1.7810761f);

    node->Passthrough.SetSilently(true);
    node->Update(nullptr);
    ExpectNear(Position(OutCamera(node)), {10, 0, 0});

    // Older data: "local" true is Local, anything else Global.
    node->ReadData(Data(R"({"local": false})"));
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[3])->value.Value(), 1);
    node->ReadData(Data(R"({"local": true})"));
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[3])->value.Value(), 0);
}

TEST_F(CameraGeometryNodeTest, PoseOffsetLocalAndGlobal)
{
    auto* node = static_cast<VPoseOffsetNode*>(Make(kPoseOffsetNodeType));
    ASSERT_NE(node, nullptr);
    // Zero offsets give the input pose back.
    SetVec3(node, 0, {1, 2, 3});
    SetVec3(node, 1, {10, 20, 30});
    node->Update(nullptr);
    ExpectNear(OutVec3(node, 0), {1, 2, 3});
    ExpectNear(OutVec3(node, 1), {10, 20, 30}, 1e-3f);

    // Global: the offset turn of 90 degrees about y swings (1, 0, 0) round to (0, 0, -1).
    node->LocalTransform.SetSilently(false);
    SetVec3(node, 0, {1, 0, 0});
    SetVec3(node, 1, {0, 0, 0});
    SetVec3(node, 2, {0, 5, 0});
    SetVec3(node, 3, {0, 90, 0});
    node->Update(nullptr);
    ExpectNear(OutVec3(node, 0), {0, 5, -1});
    // A yaw of 90 degrees is where the Euler read-back is least precise in floats.
    ExpectNear(OutVec3(node, 1), {0, 90, 0}, 0.05f);

    // Local: the position offset is added, the turn happens in place.
    node->LocalTransform.SetSilently(true);
    node->Update(nullptr);
    ExpectNear(OutVec3(node, 0), {1, 5, 0});

    // Older data lists the offset first.
    node->ReadData(Data(R"({"Local": false, "Reorder": false})"));
    EXPECT_FALSE(node->LocalTransform.Value());
    node->Update(nullptr);
    // Pose (0, 5, 0) / (0, 90, 0), offset (1, 0, 0) / none.
    ExpectNear(OutVec3(node, 0), {1, 5, 0});
    ExpectNear(OutVec3(node, 1), {0, 90, 0}, 0.05f);
}

TEST_F(CameraGeometryNodeTest, PoseOffsetFromOlderDataKeepsItsPinRolesThroughASaveAndRead)
{
    // An older node lists the offset first; saved and read back, the same pins keep their
    // roles, so the node computes the same pose.
    auto* older = static_cast<VPoseOffsetNode*>(Make(kPoseOffsetNodeType));
    ASSERT_NE(older, nullptr);
    older->ReadData(Data(R"({"Local": false, "Reorder": false})"));
    SetVec3(older, 0, {1, 0, 0});   // offset position
    SetVec3(older, 1, {0, 90, 0});  // offset rotation
    SetVec3(older, 2, {0, 0, 5});   // pose position
    SetVec3(older, 3, {0, 0, 0});   // pose rotation
    older->Update(nullptr);
    const glm::vec3 position = OutVec3(older, 0);
    const glm::vec3 rotation = OutVec3(older, 1);
    // The offset's quarter turn about y swings (0, 0, 5) round to (5, 0, 0), then the offset moves it.
    ExpectNear(position, {6, 0, 0});

    std::string saved;
    {
        JsonWriter writer(saved);
        writer.StartObject();
        older->WriteJson(writer);
        writer.EndObject();
    }
    auto* read = static_cast<VPoseOffsetNode*>(Make(kPoseOffsetNodeType));
    ASSERT_NE(read, nullptr);
    rapidjson::Document document;
    document.Parse(saved.c_str());
    ASSERT_FALSE(document.HasParseError());
    read->ReadJson(document);
    read->Update(nullptr);
    ExpectNear(OutVec3(read, 0), position);
    ExpectNear(OutVec3(read, 1), rotation, 0.05f);

    // A node made new still saves the current layout.
    auto* fresh = static_cast<VPoseOffsetNode*>(Make(kPoseOffsetNodeType));
    std::string data;
    {
        JsonWriter writer(data);
        fresh->WriteData(writer);
    }
    EXPECT_EQ(data, R"({"Local": true,"Reorder": true})");
}

TEST_F(CameraGeometryNodeTest, CoordinateSystemTransformUsesTheConversionOrPassesThrough)
{
    VLayerNode* node = Make(kCoordinateSystemTransformNodeType);
    ASSERT_NE(node, nullptr);
    SetVec3(node, 0, {1, 2, 3});
    SetVec3(node, 1, {0, 90, 0});
    for (int conversion : {0, 1, 2, 3, 4, 7, -1})
    {
        SCOPED_TRACE(conversion);
        SetInt(node, 2, conversion);
        node->Update(nullptr);
        glm::vec3 p(1, 2, 3), r(0, 90, 0);
        ConvertCoordinateSystem({1, 2, 3}, {0, 90, 0}, conversion, p, r);
        ExpectNear(OutVec3(node, 0), p);
        ExpectNear(OutVec3(node, 1), r, 1e-3f);
    }
    SetInt(node, 2, 1);
    node->Passthrough.SetSilently(true);
    node->Update(nullptr);
    ExpectNear(OutVec3(node, 0), {1, 2, 3});

    struct OldData
    {
        const char* json;
        int conversion;
    };
    const OldData rows[] = {{R"({"Convert": 6})", 2}, {R"({"Convert": 3})", 3}, {R"({"Convert": 2})", 0},
                            {R"({"Convert": 1})", 1}, {R"({"Type": 4})", 4}};
    for (const OldData& row : rows)
    {
        SetInt(node, 2, 1);
        node->ReadData(Data(row.json));
        EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[2])->value.Value(), row.conversion) << row.json;
    }
}
// The node's own widgets in real ImGui frames: the first row's widget clicked at its left.
class CameraGeometryWidgetTest : public CameraGeometryNodeTest
{
protected:
    void WidgetFrame(const std::function<void()>& draw)
    {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("Node", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            origin = ImGui::GetCursorScreenPos();
            draw();
            ImGui::End();
        });
    }
    void ClickFirstRow(const std::function<void()>& draw)
    {
        WidgetFrame(draw);
        const ImVec2 at(origin.x + ImGui::GetFrameHeight() * 0.5f, origin.y + ImGui::GetFrameHeight() * 0.5f);
        for (bool down : {false, true, false})
        {
            imgui.Mouse(at, down);
            WidgetFrame(draw);
        }
    }
    HeadlessImGui imgui;
    ImVec2 origin{0, 0};
};

TEST_F(CameraGeometryWidgetTest, PoseOffsetCheckboxIsOneUndoableEdit)
{
    auto* node = static_cast<VPoseOffsetNode*>(Make(kPoseOffsetNodeType));
    ASSERT_TRUE(node->LocalTransform.Value());
    ClickFirstRow([&] { node->DrawNodeUi(); });
    EXPECT_FALSE(node->LocalTransform.Value());
    undo->Undo();
    EXPECT_TRUE(node->LocalTransform.Value());
}

TEST_F(CameraGeometryWidgetTest, CreateCameraPropertiesResetButton)
{
    auto* node = static_cast<VCreateCapturePropertiesNode*>(Make(kCreateCameraPropertiesNodeType));
    SetFloat(node, 3, 2.5f);
    ClickFirstRow([&] { node->DrawSettings(); });
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[3])->value.Value(), 1.7810761f);
}

// "Reset" pressed while an edit step is already open (an edit that groups several changes, as
// a multi-node edit does) joins that step: one undo takes back the step's earlier change and
// the reset together, where a fresh step would have dropped the earlier change's record.
TEST_F(CameraGeometryWidgetTest, CreateCameraPropertiesResetJoinsAnOpenEditStep)
{
    auto* node = static_cast<VCreateCapturePropertiesNode*>(Make(kCreateCameraPropertiesNodeType));
    SetFloat(node, 3, 2.5f);
    auto* farClip = static_cast<VXFloatInput*>(node->inputs[5]);
    const size_t entries = undo->History().size();
    {
        ScopedUndoStep step("");
        farClip->value.Set(500.0f);
        ClickFirstRow([&] { node->DrawSettings(); });
        EXPECT_TRUE(undo->InTransaction());
    }
    EXPECT_FLOAT_EQ(farClip->value.Value(), 100.0f);
    EXPECT_EQ(undo->History().size(), entries + 1);
    undo->Undo();
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[3])->value.Value(), 2.5f);
    EXPECT_FLOAT_EQ(farClip->value.Value(), 100.0f);  // the value before the step: its default
    undo->Redo();
    EXPECT_FLOAT_EQ(farClip->value.Value(), 100.0f);
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(node->inputs[3])->value.Value(), 1.7810761f);
}
} // namespace
