// The split and join converters on real pins of a node: composite values taken apart into the
// outputs and built from the inputs by position, with the clamping and the sign and list rules
// of each kind.
#include "GraphTestKit.h"

#include "graph/nodes/SplitJoin.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <glm/gtc/quaternion.hpp>

namespace
{
constexpr int32_t kFloat = PinDataType_Float, kInteger = PinDataType_Integer;

class SplitJoinTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        node = MakeNode();
    }
    std::vector<VNodeOutput*> Outputs(std::initializer_list<int32_t> types)
    {
        std::vector<VNodeOutput*> list;
        for (int32_t t : types) list.push_back(node->AddOutput(t, "out"));
        return list;
    }
    std::vector<VNodeInput*> Inputs(std::initializer_list<int32_t> types)
    {
        std::vector<VNodeInput*> list;
        for (int32_t t : types) list.push_back(node->AddInput(t, "in"));
        return list;
    }
    static float F(VNodeOutput* o) { return dynamic_cast<VXFloatOutput*>(o)->value; }
    static int32_t I(VNodeOutput* o) { return dynamic_cast<VIntegerOutput*>(o)->value; }
    static glm::vec3 V3(VNodeOutput* o) { return dynamic_cast<VVec3Output*>(o)->value; }
    static void SetFloat(VNodeInput* in, float v) { dynamic_cast<VXFloatInput*>(in)->value.SetSilently(v); }
    static void SetInteger(VNodeInput* in, int32_t v) { dynamic_cast<VIntegerInput*>(in)->value.SetSilently(v); }
    static void SetVec3(VNodeInput* in, glm::vec3 v) { dynamic_cast<VVec3Input*>(in)->value.SetSilently(v); }

    TestNode* node = nullptr;
};

TEST_F(SplitJoinTest, ColourVectorsAndResolutionSplitIntoTheirComponents)
{
    auto* colour = dynamic_cast<VColorInput*>(node->AddInput(PinDataType_Color, "c"));
    colour->value.SetSilently(PinColor(0.1f, 0.2f, 0.3f, 0.4f));
    std::vector<VNodeOutput*> four = Outputs({kFloat, kFloat, kFloat, kFloat});
    ASSERT_TRUE(SplitPinValue(colour, four, PinConversion_SplitColor));
    EXPECT_FLOAT_EQ(F(four[0]), 0.1f);
    EXPECT_FLOAT_EQ(F(four[1]), 0.2f);
    EXPECT_FLOAT_EQ(F(four[2]), 0.3f);
    EXPECT_FLOAT_EQ(F(four[3]), 0.4f);

    auto* vec3 = dynamic_cast<VVec3Input*>(node->AddInput(PinDataType_Vec3, "v"));
    vec3->value.SetSilently(glm::vec3(1, 2, 3));
    ASSERT_TRUE(SplitPinValue(vec3, four, PinConversion_SplitVec3));
    EXPECT_EQ(F(four[2]), 3.0f);
    EXPECT_EQ(F(four[3]), 0.4f) << "a fourth output is not written";

    auto* res = dynamic_cast<VXResolutionInput*>(node->AddInput(PinDataType_Resolution, "r"));
    res->value.SetSilently(glm::ivec2(1920, 1080));
    std::vector<VNodeOutput*> two = Outputs({kInteger, kInteger});
    ASSERT_TRUE(SplitPinValue(res, two, PinConversion_SplitResolution));
    EXPECT_EQ(I(two[0]), 1920);
    EXPECT_EQ(I(two[1]), 1080);
    // Fewer outputs than the kind has: the missing ones are skipped, nothing read past the end.
    EXPECT_TRUE(SplitPinValue(colour, {four[0]}, PinConversion_SplitColor));
}

TEST_F(SplitJoinTest, ANegativeTimecodeSplitsIntoItsMagnitude)
{
    auto* tc = dynamic_cast<VXTimeCodeInput*>(node->AddInput(PinDataType_Timecode, "t"));
    tc->value.SetSilently(timecodeHMSF{1, 2, 3, 4});
    tc->negative.SetSilently(true);
    std::vector<VNodeOutput*> outs = Outputs({kInteger, kInteger, kInteger, kInteger});
    ASSERT_TRUE(SplitPinValue(tc, outs, PinConversion_SplitTimecode));
    EXPECT_EQ(I(outs[0]), 1);
    EXPECT_EQ(I(outs[1]), 2);
    EXPECT_EQ(I(outs[2]), 3);
    EXPECT_EQ(I(outs[3]), 4);
}

TEST_F(SplitJoinTest, CameraPropertiesSplitIntoDegreesAndJoinFromRadians)
{
    auto* cam = dynamic_cast<VCapturePropertiesInput*>(node->AddInput(PinDataType_CameraProperties, "c"));
    ASSERT_NE(cam, nullptr);
    const glm::quat q = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    cam->value.rotation[0] = q.x;
    cam->value.rotation[1] = q.y;
    cam->value.rotation[2] = q.z;
    cam->value.rotation[3] = q.w;
    cam->value.position[0] = 5.0f;
    cam->value.fieldOfView = 40.0f;
    cam->value.farClip = 250.0f;
    std::vector<VNodeOutput*> outs =
        Outputs({PinDataType_Vec3, PinDataType_Vec3, kFloat, kFloat, kFloat, kFloat});
    ASSERT_TRUE(SplitPinValue(cam, outs, PinConversion_SplitCameraProperties));
    EXPECT_EQ(V3(outs[0]), glm::vec3(5, 0, 0));
    EXPECT_NEAR(V3(outs[1]).x, 0.0f, 1e-3f);
    EXPECT_NEAR(V3(outs[1]).y, 90.0f, 0.05f);  // asin near its pole
    EXPECT_NEAR(V3(outs[1]).z, 0.0f, 1e-3f);
    EXPECT_EQ(F(outs[2]), 40.0f);
    EXPECT_EQ(F(outs[5]), 250.0f);

    std::vector<VNodeInput*> ins = Inputs({PinDataType_Vec3, PinDataType_Vec3, kFloat, kFloat, kFloat, kFloat});
    SetVec3(ins[1], glm::vec3(0, 3.14159f, 0));
    SetFloat(ins[2], 60.0f);
    auto* joined = dynamic_cast<VCapturePropertiesOutput*>(node->AddOutput(PinDataType_CameraProperties, "o"));
    joined->value.focalLength = 77.0f;
    ASSERT_TRUE(JoinPinValues(ins, joined, PinConversion_JoinCameraProperties));
    const glm::quat half(joined->value.rotation[3], joined->value.rotation[0], joined->value.rotation[1],
                         joined->value.rotation[2]);
    EXPECT_NEAR(std::abs(half.y), 1.0f, 1e-4f) << "half a turn about y: the input is radians";
    EXPECT_EQ(joined->value.fieldOfView, 60.0f);
    EXPECT_EQ(joined->value.focalLength, 77.0f) << "the trailing fields stay";
}

TEST_F(SplitJoinTest, TimecodeJoinClampsAndTakesTheSignOnlyFromAFifthBoolean)
{
    std::vector<VNodeInput*> ins = Inputs({kInteger, kInteger, kInteger, kInteger});
    SetInteger(ins[0], 25);
    SetInteger(ins[1], -3);
    SetInteger(ins[2], 75);
    SetInteger(ins[3], 1200);
    auto* out = dynamic_cast<VXTimeCodeOutput*>(node->AddOutput(PinDataType_Timecode, "t"));
    out->negative = true;
    ASSERT_TRUE(JoinPinValues(ins, out, PinConversion_JoinTimecode));
    EXPECT_EQ(out->value.hours, 23);
    EXPECT_EQ(out->value.minutes, 0);
    EXPECT_EQ(out->value.seconds, 59);
    EXPECT_EQ(out->value.frames, 999);
    EXPECT_TRUE(out->negative) << "four inputs keep the sign";

    VNodeInput* sign = node->AddInput(PinDataType_Boolean, "neg");
    ins.push_back(sign);
    ASSERT_TRUE(JoinPinValues(ins, out, PinConversion_JoinTimecode));
    EXPECT_FALSE(out->negative);
}

TEST_F(SplitJoinTest, ColourJoinsFromFloatsUnclampedAndFromIntegersOver255)
{
    std::vector<VNodeInput*> ints = Inputs({kInteger, kInteger, kInteger, kInteger});
    SetInteger(ints[0], 255);
    SetInteger(ints[1], 128);
    SetInteger(ints[2], 0);
    SetInteger(ints[3], 300);
    auto* out = dynamic_cast<VColorOutput*>(node->AddOutput(PinDataType_Color, "c"));
    ASSERT_TRUE(JoinPinValues(ints, out, PinConversion_JoinIntegerColor));
    EXPECT_FLOAT_EQ(out->value.r, 1.0f);
    EXPECT_NEAR(out->value.g, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(out->value.b, 0.0f);
    EXPECT_FLOAT_EQ(out->value.a, 1.0f);

    std::vector<VNodeInput*> floats = Inputs({kFloat, kFloat, kFloat, kFloat});
    SetFloat(floats[0], 2.5f);
    SetFloat(floats[3], -1.0f);
    ASSERT_TRUE(JoinPinValues(floats, out, PinConversion_JoinColor));
    EXPECT_EQ(out->value, PinColor(2.5f, 0.0f, 0.0f, -1.0f));
}

TEST_F(SplitJoinTest, TransformArraysJoinToTheLongestListAndSplitBack)
{
    std::vector<VNodeInput*> ins = Inputs({PinDataType_Vec3Array, PinDataType_Vec3Array, PinDataType_Vec3Array});
    dynamic_cast<VXVec3ArrayInput*>(ins[0])->value = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    dynamic_cast<VXVec3ArrayInput*>(ins[1])->value = {{0, 9, 0}};
    auto* out = dynamic_cast<VXTransformArrayOutput*>(node->AddOutput(PinDataType_TransformArray, "t"));
    out->value.resize(7);
    ASSERT_TRUE(JoinPinValues(ins, out, PinConversion_JoinTransformArray));
    ASSERT_EQ(out->value.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(out->value[i].position, glm::vec3(static_cast<float>(i + 1), 0, 0));
        EXPECT_EQ(out->value[i].rotation, i == 0 ? glm::vec3(0, 9, 0) : glm::vec3(0));
        EXPECT_EQ(out->value[i].scale, glm::vec3(0));
    }

    auto* list = dynamic_cast<VXTransformArrayInput*>(node->AddInput(PinDataType_TransformArray, "l"));
    list->value = out->value;
    std::vector<VNodeOutput*> parts =
        Outputs({PinDataType_Vec3Array, PinDataType_Vec3Array, PinDataType_Vec3Array});
    ASSERT_TRUE(SplitPinValue(list, parts, PinConversion_SplitTransformArray));
    EXPECT_EQ(dynamic_cast<VXVec3ArrayOutput*>(parts[0])->value, dynamic_cast<VXVec3ArrayInput*>(ins[0])->value);
    EXPECT_EQ(dynamic_cast<VXVec3ArrayOutput*>(parts[1])->value.size(), 3u);
}

TEST_F(SplitJoinTest, KindsOutsideTheirSetsWriteNothing)
{
    auto* text = node->AddInput(4, "s");
    std::vector<VNodeOutput*> outs = Outputs({kFloat});
    dynamic_cast<VXFloatOutput*>(outs[0])->value = 7.0f;
    EXPECT_FALSE(SplitPinValue(text, outs, PinConversion_SplitString));
    EXPECT_FALSE(SplitPinValue(text, outs, PinConversion_JoinColor));
    EXPECT_EQ(F(outs[0]), 7.0f);
    std::vector<VNodeInput*> ins = Inputs({kFloat});
    EXPECT_FALSE(JoinPinValues(ins, outs[0], PinConversion_SameType));
    EXPECT_FALSE(JoinPinValues(ins, outs[0], PinConversion_SplitColor));
    EXPECT_EQ(F(outs[0]), 7.0f);
}
// The kinds of two and three parts, read through wires as well as from the pins' own values: a
// Float input wired to a Timecode output reads its seconds, and one wired to an output of any
// other type reads 0.
TEST_F(SplitJoinTest, VectorsTransformsAndResolutionsJoinAndSplitByPosition)
{
    auto* source = MakeNode(2);
    auto* tc = dynamic_cast<VXTimeCodeOutput*>(source->AddOutput(PinDataType_Timecode, "tc"));
    tc->value = timecodeHMSF{0, 1, 30, 0};
    auto* wrong = source->AddOutput(PinDataType_Vec3, "v");
    auto wire = [](VNodeOutput* from, VNodeInput* to) {
        to->Connect(from);
        from->AddConnection(to);
    };

    std::vector<VNodeInput*> floats = Inputs({kFloat, kFloat, kFloat});
    SetFloat(floats[0], 4.0f);
    wire(tc, floats[1]);
    SetFloat(floats[2], 7.0f);
    wire(wrong, floats[2]);
    auto* v2 = dynamic_cast<VVec2Output*>(node->AddOutput(PinDataType_Vec2, "v2"));
    auto* v3 = dynamic_cast<VVec3Output*>(node->AddOutput(PinDataType_Vec3, "v3"));
    ASSERT_TRUE(JoinPinValues(floats, v2, PinConversion_JoinVec2));
    EXPECT_EQ(v2->value, glm::vec2(4.0f, 90.0f));
    ASSERT_TRUE(JoinPinValues(floats, v3, PinConversion_JoinVec3));
    EXPECT_EQ(v3->value, glm::vec3(4.0f, 90.0f, 0.0f));

    std::vector<VNodeInput*> ints = Inputs({kInteger, kInteger});
    SetInteger(ints[0], -640);
    SetInteger(ints[1], 100000);
    auto* res = dynamic_cast<VXResolutionOutput*>(node->AddOutput(PinDataType_Resolution, "r"));
    ASSERT_TRUE(JoinPinValues(ints, res, PinConversion_JoinResolution));
    EXPECT_EQ(res->value, glm::ivec2(-640, 100000)) << "a resolution is joined unclamped";

    std::vector<VNodeInput*> vectors = Inputs({PinDataType_Vec3, PinDataType_Vec3, PinDataType_Vec3});
    SetVec3(vectors[0], {1, 2, 3});
    SetVec3(vectors[1], {0, 90, 0});
    SetVec3(vectors[2], {2, 2, 2});
    auto* transform = dynamic_cast<VXTransformOutput*>(node->AddOutput(PinDataType_Transform, "t"));
    ASSERT_TRUE(JoinPinValues(vectors, transform, PinConversion_JoinTransform));
    EXPECT_EQ(transform->value.position, glm::vec3(1, 2, 3));
    EXPECT_EQ(transform->value.rotation, glm::vec3(0, 90, 0));
    EXPECT_EQ(transform->value.scale, glm::vec3(2, 2, 2));

    auto* tin = dynamic_cast<VXTransformInput*>(node->AddInput(PinDataType_Transform, "tin"));
    wire(transform, tin);
    std::vector<VNodeOutput*> parts = Outputs({PinDataType_Vec3, PinDataType_Vec3, PinDataType_Vec3});
    ASSERT_TRUE(SplitPinValue(tin, parts, PinConversion_SplitTransform));
    EXPECT_EQ(V3(parts[0]), glm::vec3(1, 2, 3));
    EXPECT_EQ(V3(parts[1]), glm::vec3(0, 90, 0));
    EXPECT_EQ(V3(parts[2]), glm::vec3(2, 2, 2));

    auto* vin = dynamic_cast<VVec2Input*>(node->AddInput(PinDataType_Vec2, "vin"));
    wire(v2, vin);
    std::vector<VNodeOutput*> two = Outputs({kFloat, kFloat});
    ASSERT_TRUE(SplitPinValue(vin, two, PinConversion_SplitVec2));
    EXPECT_EQ(F(two[0]), 4.0f);
    EXPECT_EQ(F(two[1]), 90.0f);
}

}  // namespace
