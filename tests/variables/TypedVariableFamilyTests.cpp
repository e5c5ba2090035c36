// Every member of the typed variable family, made by its group as the "Add variable:" menu makes
// it: its data type, default name, the curves it starts with (their kind, starting values and
// colours) and its DMX channel count at 8 and 16 bits.
#include "TypedVariableTestKit.h"

#include "variables/V1Curve.h"

#include <string>
#include <vector>

using vartest::TypedVariableTest;

namespace
{
struct Rgb
{
    float r, g, b;
};
constexpr Rgb kRed{0.93f, 0.11f, 0.14f}, kGreen{0.65f, 0.85f, 0.18f}, kBlue{0.168f, 0.109f, 0.929f};

struct Member
{
    int32_t type;
    const char* name;
    size_t curves;
    int32_t curveKind;
    std::vector<float> starts;  // checked when given
    std::vector<Rgb> colours;   // checked when given, one per curve from the first
    int channels8, channels16;
};
}  // namespace

TEST_F(TypedVariableTest, EveryFamilyMemberStartsWithItsNameCurvesAndChannels)
{
    const Member members[] = {
        {1, "Float 0", 1, 1, {0.5f}, {{1.0f, 0.27f, 0.55f}}, 1, 2},
        {2, "Integer 0", 1, 2, {0.5f}, {{0.6f, 0.75f, 0.0f}}, 1, 2},
        {3, "Boolean 0", 1, 3, {}, {{1.0f, 0.7f, 0.35f}}, 1, 2},
        {4, "String 0", 0, 0, {}, {}, 1, 2},
        {6, "Color 0", 4, 1, {}, {kRed, kGreen, kBlue, {1.0f, 1.0f, 1.0f}}, 4, 8},
        {7, "Texture 0", 0, 0, {}, {}, 0, 0},
        {8, "CVMat 0", 0, 0, {}, {}, 0, 0},
        {10, "Timecode 0", 0, 0, {}, {}, 0, 0},
        {11, "Vec2 0", 2, 1, {0.45f, 0.55f}, {kRed, kGreen}, 2, 4},
        {12, "Vec2 array 0", 0, 0, {}, {}, 0, 0},
        {13, "Vec3 0", 3, 1, {0.35f, 0.5f, 0.65f}, {kRed, kGreen, kBlue}, 3, 6},
        {14, "Vec3 array 0", 0, 0, {}, {}, 0, 0},
        {16, "Object 0", 1, 16, {}, {}, 1, 2},
        {17, "Canvas 0", 1, 17, {}, {}, 1, 2},
        {18, "Device 0", 1, 18, {}, {}, 1, 2},
        {19, "Asset 0", 1, 19, {}, {}, 1, 2},
        {20, "Capture prop 0", 13, 1, {}, {}, -1, -1},
        {21, "Resolution 0", 2, 2, {}, {}, 2, 4},
        {23, "Object 0", 0, 0, {}, {}, 0, 0},
        {81, "Transform 0", 9, 1, {}, {}, -1, -1},
        {82, "Transform array 0", 0, 0, {}, {}, 0, 0},
        {85, "Event 0", 1, 3, {}, {{0.65f, 0.85f, 0.18f}}, 1, 2},
        {89, "Mapping 0", 1, 89, {}, {}, 1, 2},
    };
    for (const Member& m : members)
    {
        SCOPED_TRACE(m.name);
        // Each member in a group of its own, so that its name is the first of its base.
        VVariableSubList* own = list->CreateSubList("Kind " + std::to_string(m.type));
        VVariable* v = list->AddVariableOfType(own, m.type);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->dataType, m.type);
        ASSERT_NE(v->GetInput(), nullptr);
        EXPECT_EQ(v->GetInput()->DataTypeId(), m.type);
        EXPECT_STREQ(v->NameText(), m.name);
        const size_t curves = v->curveSet ? v->curveSet->curves.size() : 0;
        ASSERT_EQ(curves, m.curves);
        for (size_t i = 0; i < curves; ++i)
        {
            const V1Curve* c = v->curveSet->curves[i];
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->type, m.curveKind) << "curve " << i;
            if (i < m.starts.size())
            {
                ASSERT_GT(c->KeyCount(), 0u);
                for (size_t k = 0; k < c->KeyCount(); ++k)
                    EXPECT_NEAR(c->KeyAt(k).value, m.starts[i], 1e-6) << "curve " << i << " key " << k;
            }
            if (i < m.colours.size())
            {
                EXPECT_NEAR(c->color[0], m.colours[i].r, 1e-6) << "curve " << i;
                EXPECT_NEAR(c->color[1], m.colours[i].g, 1e-6) << "curve " << i;
                EXPECT_NEAR(c->color[2], m.colours[i].b, 1e-6) << "curve " << i;
            }
        }
        if (m.channels8 >= 0)
        {
            v->VarSize.SetSilently(BitDepth_8Bit);
            EXPECT_EQ(v->DmxChannelCount(), m.channels8);
            v->VarSize.SetSilently(BitDepth_16Bit);
            EXPECT_EQ(v->DmxChannelCount(), m.channels16);
        }
    }
}
