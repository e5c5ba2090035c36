// The conversion matrix, the saturating number crossings and the value converters between real
// pins of the node graph.
#include "GraphTestKit.h"

#include "core/util/JsonReaders.h"
#include "core/util/Timecode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
class PinConversionTest : public GraphTest
{
protected:
    // A converting node's source input of a type and destination output of another.
    template <class In, class Out>
    std::pair<In*, Out*> Pins(int32_t from, int32_t to)
    {
        TestNode* node = MakeNode();
        auto* in = dynamic_cast<In*>(node->AddInput(from, "Input"));
        auto* out = dynamic_cast<Out*>(node->AddOutput(to, "Output"));
        EXPECT_NE(in, nullptr);
        EXPECT_NE(out, nullptr);
        return {in, out};
    }
};
} // namespace

TEST_F(PinConversionTest, MatrixPicksTheKindOfEachPair)
{
    struct Case
    {
        int32_t from, to, assetKind;
        PinConversion kind;
    } cases[] = {
        {4, 4, 0, 37},  {19, 7, 2, 5},  {19, 7, 0, 0},  {19, 15, 8, 22}, {19, 15, 2, 0}, {7, 1, 0, 0},
        {1, 6, 0, 25},  {13, 20, 0, 36}, {11, 21, 0, 47}, {2, 1, 0, 6},   {3, 1, 0, 13},  {4, 1, 0, 16},
        {10, 1, 0, 35}, {1, 2, 0, 9},   {3, 2, 0, 12},  {4, 2, 0, 15},   {1, 3, 0, 10},  {2, 3, 0, 7},
        {4, 3, 0, 17},  {1, 4, 0, 11},  {2, 4, 0, 8},   {3, 4, 0, 14},   {10, 4, 0, 30}, {11, 4, 0, 32},
        {13, 4, 0, 33}, {21, 4, 0, 34}, {2, 6, 0, 49},  {8, 7, 0, 40},   {16, 7, 0, 1},  {17, 7, 0, 2},
        {18, 7, 0, 3},  {23, 7, 0, 46}, {89, 7, 0, 48}, {18, 8, 0, 38},  {7, 8, 0, 39},  {2, 10, 0, 28},
        {1, 10, 0, 23}, {1, 11, 0, 26}, {1, 13, 0, 27}, {18, 15, 0, 4},  {2, 21, 0, 29}, {6, 1, 0, 0},
        {19, 4, 0, 0},  {11, 1, 0, 0},  {4, 10, 0, 0},  {9, 1, 0, 0},    {-1, 1, 0, 0},  {-1, -1, 0, 37},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPinConversion(c.from, c.to, c.assetKind), c.kind) << c.from << " -> " << c.to;
    // The split kinds never come out of the matrix.
    for (int32_t from = 0; from < 100; ++from)
        for (int32_t to = 0; to < 100; ++to)
        {
            const PinConversion k = GetPinConversion(from, to, 0);
            EXPECT_TRUE(k != 18 && k != 19 && k != 20 && k != 21 && k != 24 && k != 31 && !(k >= 41 && k <= 45))
                << from << " -> " << to;
        }
}

TEST_F(PinConversionTest, FloatsBecomeIntegersTruncatedAndSaturatedWithNotANumberAsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        int32_t expected;
    } cases[] = {{-0.7, 0},       {2.9, 2},       {-2.9, -2},        {3.0e9, INT32_MAX}, {-3.0e9, INT32_MIN},
                 {inf, INT32_MAX}, {-inf, INT32_MIN}, {nan, 0},       {2147483647.0, INT32_MAX},
                 {-2147483648.0, INT32_MIN}, {2147483646.5, 2147483646}, {FLT_MAX, INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(SaturatingInt32(c.value), c.expected) << c.value;
}

TEST_F(PinConversionTest, TextPrefixesBecomeNumbersClampedToTheirRange)
{
    struct IntCase
    {
        const char* text;
        int32_t expected;
    } ints[] = {{"12abc", 12},  {"abc", 0},      {"", 0},    {"  \t-42 x", -42}, {"+7", 7},   {"- 7", 0},
                {"2147483647", INT32_MAX},       {"2147483648", INT32_MAX},    {"-2147483648", INT32_MIN},
                {"-2147483649", INT32_MIN},      {"99999999999999999999999999", INT32_MAX},
                {"-99999999999999999999999999", INT32_MIN}, {"0x1F", 0}, {"007", 7}};
    for (const IntCase& c : ints) EXPECT_EQ(ParseIntegerPrefix(c.text), c.expected) << '"' << c.text << '"';

    struct FloatCase
    {
        const char* text;
        float expected;
    } floats[] = {{"1.5", 1.5f},       {" -2.25e1kg", -22.5f}, {"", 0.0f},       {"abc", 0.0f},
                  {".5", 0.5f},        {"7.", 7.0f},            {"+3", 3.0f},     {"1e400", FLT_MAX},
                  {"-1e400", -FLT_MAX}, {"1e-400", 0.0f},        {"1e39", FLT_MAX}, {"nan", 0.0f},
                  {"inf", 0.0f},        {"-infinity", 0.0f},     {"0x10", 0.0f}};
    for (const FloatCase& c : floats)
    {
        const float v = ParseFloatPrefix(c.text);
        EXPECT_TRUE(std::isfinite(v)) << c.text;
        EXPECT_FLOAT_EQ(v, c.expected) << '"' << c.text << '"';
    }
}

TEST_F(PinConversionTest, NumbersAndTruthValuesCrossBetweenFloatBooleanAndStringPins)
{
    {
        auto [in, out] = Pins<VXFloatInput, VStringOutput>(1, 4);
        struct Case
        {
            float value;
            const char* text;
        } cases[] = {{1.5f, "1.500000"}, {-0.25f, "-0.250000"}, {0.0f, "0.000000"}};
        for (const Case& c : cases)
        {
            in->value.SetSilently(c.value);
            EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_FloatToString));
            EXPECT_EQ(out->value, c.text);
        }
    }
    {
        auto [in, out] = Pins<VXFloatInput, VBooleanOutput>(1, 3);
        struct Case
        {
            float value;
            bool expected;
        } cases[] = {{0.0f, false}, {-0.0f, false}, {0.001f, true}, {std::nanf(""), true}};
        for (const Case& c : cases)
        {
            in->value.SetSilently(c.value);
            EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_FloatToBoolean));
            EXPECT_EQ(out->value, c.expected) << c.value;
        }
    }
    {
        auto [in, out] = Pins<VStringInput, VBooleanOutput>(4, 3);
        struct Case
        {
            const char* text;
            bool expected;
        } cases[] = {{"true", false}, {"True", true}, {"True ", false}, {"", false}, {"TRUE", false}};
        for (const Case& c : cases)
        {
            in->SetValue(c.text);
            EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_StringToBoolean));
            EXPECT_EQ(out->value, c.expected) << '"' << c.text << '"';
        }
    }
    {
        auto [in, out] = Pins<VStringInput, VXFloatOutput>(4, 1);
        for (auto [text, expected] : {std::pair{"2.5 m", 2.5f}, {"abc", 0.0f}, {"", 0.0f}, {"1e999", FLT_MAX}})
        {
            in->SetValue(text);
            EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_StringToFloat));
            EXPECT_FLOAT_EQ(out->value, expected) << text;
        }
    }
    {
        auto [in, out] = Pins<VBooleanInput, VStringOutput>(3, 4);
        in->value.SetSilently(true);
        EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_BooleanToString));
        EXPECT_EQ(out->value, "True");
        in->value.SetSilently(false);
        EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_BooleanToString));
        EXPECT_EQ(out->value, "False");
    }
    {
        auto [in, out] = Pins<VBooleanInput, VXFloatOutput>(3, 1);
        in->value.SetSilently(true);
        EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_BooleanToFloat));
        EXPECT_EQ(out->value, 1.0f);
    }
    {
        auto [in, out] = Pins<VXResolutionInput, VStringOutput>(21, 4);
        in->value.SetSilently(glm::ivec2(1920, 1080));
        EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_ResolutionToString));
        EXPECT_EQ(out->value, "1920 x 1080 px");
    }
}

TEST_F(PinConversionTest, AConnectedSourceIsReadFromItsOutput)
{
    TestNode* upstream = MakeNode();
    auto* source = dynamic_cast<VStringOutput*>(upstream->AddOutput(4, "Text"));
    auto [in, out] = Pins<VStringInput, VXFloatOutput>(4, 1);
    in->SetValue("1");
    source->AddConnection(in);
    in->Connect(source);
    source->SetValue("8.25");
    EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_StringToFloat));
    EXPECT_EQ(out->value, 8.25f);
}

TEST_F(PinConversionTest, KindsItDoesNotCarryOutAndMismatchedPinsWriteNothing)
{
    auto [in, out] = Pins<VXFloatInput, VStringOutput>(1, 4);
    out->SetValue("kept");
    for (PinConversion kind : {0, 18, 19, 20, 21, 24, 25, 26, 27, 28, 29, 31, 36, 37, 41, 42, 43, 44, 45, 49, 50, -1})
    {
        EXPECT_FALSE(ConvertPinValue(in, out, kind)) << kind;
        EXPECT_EQ(out->value, "kept");
    }
    // A kind whose pins are not the ones given writes nothing either.
    EXPECT_FALSE(ConvertPinValue(in, out, PinConversion_BooleanToString));
    EXPECT_FALSE(ConvertPinValue(nullptr, out, PinConversion_FloatToString));
    EXPECT_FALSE(ConvertPinValue(in, nullptr, PinConversion_FloatToString));
    EXPECT_EQ(out->value, "kept");
}

TEST_F(PinConversionTest, IntegersCrossToAndFromFloatBooleanAndString)
{
    {
        auto [in, out] = Pins<VIntegerInput, VStringOutput>(2, 4);
        for (auto [v, text] : {std::pair{-12, "-12"}, {0, "0"}, {INT32_MIN, "-2147483648"}})
        {
            in->value.SetSilently(v);
            EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_IntegerToString));
            EXPECT_EQ(out->value, text);
        }
    }
    {
        auto [in, out] = Pins<VIntegerInput, VXFloatOutput>(2, 1);
        in->value.SetSilently(-7);
        EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_IntegerToFloat));
        EXPECT_EQ(out->value, -7.0f);
    }
    {
        auto [in, out] = Pins<VIntegerInput, VBooleanOutput>(2, 3);
        for (auto [v, b] : {std::pair{0, false}, {-1, true}, {5, true}})
        {
            in->value.SetSilently(v);
            EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_IntegerToBoolean));
            EXPECT_EQ(out->value, b) << v;
        }
    }
    {
        auto [in, out] = Pins<VXFloatInput, VIntegerOutput>(1, 2);
        struct Case
        {
            float value;
            int32_t expected;
        } cases[] = {{-0.7f, 0}, {2.9f, 2}, {-2.9f, -2}, {3.0e9f, INT32_MAX}, {-1.0e20f, INT32_MIN},
                     {std::nanf(""), 0}, {std::numeric_limits<float>::infinity(), INT32_MAX}};
        for (const Case& c : cases)
        {
            in->value.SetSilently(c.value);
            EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_FloatToInteger));
            EXPECT_EQ(out->value, c.expected) << c.value;
        }
    }
    {
        auto [in, out] = Pins<VStringInput, VIntegerOutput>(4, 2);
        for (auto [text, v] : {std::pair{"12abc", 12}, {"abc", 0}, {"", 0}, {" -3", -3}, {"123456789012", INT32_MAX}})
        {
            in->SetValue(text);
            EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_StringToInteger));
            EXPECT_EQ(out->value, v) << text;
        }
    }
    {
        auto [in, out] = Pins<VBooleanInput, VIntegerOutput>(3, 2);
        in->value.SetSilently(true);
        EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_BooleanToInteger));
        EXPECT_EQ(out->value, 1);
    }
    {
        // An integer source wired to an output that passes on a linked input reads that input.
        TestNode* upstream = MakeNode();
        auto* passing = static_cast<VIntegerOutput*>(upstream->AddOutput(2, "Value"));
        auto* linked = static_cast<VIntegerInput*>(upstream->AddInput(2, "Linked"));
        linked->value.SetSilently(31);
        passing->value = 5;
        passing->linkedInput = linked;
        auto [in, out] = Pins<VIntegerInput, VStringOutput>(2, 4);
        passing->AddConnection(in);
        in->Connect(passing);
        EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_IntegerToString));
        EXPECT_EQ(out->value, "31");
    }
}

TEST_F(PinConversionTest, TimecodesCrossFromSecondsWithinADayAndSaturate)
{
    SetProjectTimecodeRate(25.0f);
    auto [in, out] = Pins<VXFloatInput, VXTimeCodeOutput>(1, 10);
    struct Case
    {
        float seconds;
        timecodeHMSF expected;
        bool negative;
    } cases[] = {
        {3661.5f, {1, 1, 1, 12}, false},
        {-30.0f, {0, 0, 30, 0}, true},
        {90000.0f, {1, 0, 0, 0}, false},
        {std::nanf(""), {0, 0, 0, 0}, false},
        {std::numeric_limits<float>::infinity(), {0, 0, 0, 0}, false},
        {-std::numeric_limits<float>::infinity(), {0, 0, 0, 0}, true},
        {FLT_MAX, {}, false},
    };
    for (const Case& c : cases)
    {
        in->value.SetSilently(c.seconds);
        EXPECT_TRUE(ConvertPinValue(in, out, PinConversion_FloatToTimecode));
        if (c.seconds != FLT_MAX)
        {
            EXPECT_EQ(out->value, c.expected) << c.seconds;
        }
        EXPECT_EQ(out->negative, c.negative) << c.seconds;
        EXPECT_TRUE(out->value.hours >= 0 && out->value.hours < 24 && out->value.minutes < 60 &&
                    out->value.seconds < 60 && out->value.frames >= 0 && out->value.frames < 25)
            << c.seconds;
    }
    SetProjectTimecodeRate(60.0f);
}

TEST_F(PinConversionTest, TimecodesBecomeSecondsAndText)
{
    SetProjectTimecodeRate(25.0f);
    auto* node = MakeNode();
    auto* in = static_cast<VXTimeCodeInput*>(node->AddInput(10, "Input"));
    auto* seconds = static_cast<VXFloatOutput*>(node->AddOutput(1, "Seconds"));
    auto* text = static_cast<VStringOutput*>(node->AddOutput(4, "Text"));
    in->value.SetSilently(timecodeHMSF{0, 0, 1, 12});
    in->negative.SetSilently(true);
    EXPECT_TRUE(ConvertPinValue(in, seconds, PinConversion_TimecodeToFloat));
    EXPECT_FLOAT_EQ(seconds->value, -1.48f);
    EXPECT_TRUE(ConvertPinValue(in, text, PinConversion_TimecodeToString));
    EXPECT_EQ(text->value, "-00:00:01:12");
    in->value.SetSilently(timecodeHMSF{12, 3, 4, 5});
    in->negative.SetSilently(false);
    EXPECT_TRUE(ConvertPinValue(in, text, PinConversion_TimecodeToString));
    EXPECT_EQ(text->value, "12:03:04:05");
    SetProjectTimecodeRate(60.0f);
}

TEST_F(PinConversionTest, VectorsBecomeTextAndResolutions)
{
    auto* node = MakeNode();
    auto* v2 = static_cast<VVec2Input*>(node->AddInput(11, "V2"));
    auto* v3 = static_cast<VVec3Input*>(node->AddInput(13, "V3"));
    auto* text = static_cast<VStringOutput*>(node->AddOutput(4, "Text"));
    auto* resolution = static_cast<VXResolutionOutput*>(node->AddOutput(21, "Resolution"));
    v2->value.SetSilently(glm::vec2(1.5f, 2.0f));
    EXPECT_TRUE(ConvertPinValue(v2, text, PinConversion_Vec2ToString));
    EXPECT_EQ(text->value, "x: 1.5, y: 2");
    v3->value.SetSilently(glm::vec3(1234567.0f, -0.25f, 0.0f));
    EXPECT_TRUE(ConvertPinValue(v3, text, PinConversion_Vec3ToString));
    EXPECT_EQ(text->value, "x: 1.23457e+06, y: -0.25, z: 0");
    struct Case
    {
        glm::vec2 value;
        glm::ivec2 expected;
    } cases[] = {{{-3.0f, 0.5f}, {0, 0}}, {{1919.9f, 1080.0f}, {1919, 1080}}, {{1.0f, 0.99f}, {1, 0}},
                 {{std::nanf(""), 1.0e20f}, {0, INT32_MAX}}};
    for (const Case& c : cases)
    {
        v2->value.SetSilently(c.value);
        EXPECT_TRUE(ConvertPinValue(v2, resolution, PinConversion_Vec2ToResolution));
        EXPECT_EQ(resolution->value, c.expected);
    }
}
