#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

TEST(JsonWriter, UndoStyleSeparatorsAndDecimals)
{
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    w.Key("UndoRedo");
    w.StartArray();
    w.StartObject();
    w.Key("Stage"); w.Int(0);
    w.Key("Event"); w.Int(6);
    w.Key("Data");
    w.StartObject();
    w.Key("Prev"); w.StartArray(); w.Float(0.1f); w.Float(1.0f / 3.0f); w.Float(-2.5f); w.EndArray();
    w.Key("Current"); w.Float(std::numeric_limits<float>::infinity());
    w.EndObject();
    w.EndObject();
    w.StartObject(); w.EndObject();
    w.EndArray();
    w.EndObject();
    EXPECT_TRUE(w.IsComplete());
    EXPECT_EQ(out, "{\"UndoRedo\": [{\"Stage\": 0,\"Event\": 6,\"Data\": {\"Prev\": [0.1, 0.33333334, -2.5],"
                   "\"Current\": 1}}, {}]}");
}

TEST(JsonWriter, LiveEditStyleKeepsFiveDecimalsAndEscapes)
{
    std::string out;
    JsonWriter w(out, JsonWriter::LiveEditStyle());
    w.StartArray();
    w.Double(1.0 / 3.0);
    w.Double(2.0);
    w.String("a\"b\\c\n\x01");
    w.Uint(4294967295u);
    w.EndArray();
    EXPECT_EQ(out, "[0.33333, 2.0, \"a\\\"b\\\\c\\n\\u0001\", 4294967295]");
}

// Digits past the places are cut off, not rounded; a float read back from such a text and
// written again keeps its digits: written, read and written ten times, a colour channel stays
// what it was (a cut of the float's exact value lost one digit per save).
TEST(JsonWriter, FiveDecimalFloatsAreCutAndSurviveRepeatedSaves)
{
    float value = 0.2210250f;
    std::string first;
    for (int round = 0; round < 10; ++round)
    {
        std::string out;
        JsonWriter w(out, JsonWriter::LiveEditStyle());
        w.StartArray();
        w.Float(value);
        w.Float(2.0f / 3.0f);
        w.Double(2.0 / 3.0);
        w.Double(-0.123456789);
        w.EndArray();
        if (round == 0) first = out;
        EXPECT_EQ(out, first) << "save " << round;
        rapidjson::Document doc;
        doc.Parse(out.c_str());
        ASSERT_TRUE(doc.IsArray());
        value = doc[0].GetFloat();
    }
    EXPECT_EQ(first, "[0.22102, 0.66666, 0.66666, -0.12345]");
}

// Numbers that an earlier build rounded into a file read back and are written as the same
// numbers: the cut takes nothing more off them, at five places and at the project file's eight
// (where a float may come out as the digits of its exact value, which read back as it).
TEST(JsonWriter, RoundedNumbersOfEarlierFilesAreWrittenAsTheyStand)
{
    struct Case
    {
        const char* text;
        JsonWriter::Style style;
        bool floats;  // the numbers are within what a float holds
    } cases[] = {
        {"[0.22103, 0.66667, 0.33334, 0.99999, 12.5]", JsonWriter::LiveEditStyle(), true},
        {"[0.1383322, 0.6666667, 0.02436827, 1234.568]", JsonWriter::UndoStyle(), true},
        {"[0.13833218, 0.66666667, 0.99999999, 123456.79]", JsonWriter::UndoStyle(), false},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        doc.Parse(c.text);
        ASSERT_TRUE(doc.IsArray()) << c.text;
        if (c.floats)
        {
            std::string out;
            JsonWriter w(out, c.style);
            w.StartArray();
            for (const rapidjson::Value& v : doc.GetArray()) w.Float(v.GetFloat());
            w.EndArray();
            rapidjson::Document again;
            again.Parse(out.c_str());
            ASSERT_TRUE(again.IsArray() && again.Size() == doc.Size()) << out;
            for (rapidjson::SizeType i = 0; i < doc.Size(); ++i)
                EXPECT_EQ(again[i].GetFloat(), doc[i].GetFloat()) << c.text << " as " << out;
            if (c.style.maxDecimalPlaces == 5)
            {
                EXPECT_EQ(out, c.text);
            }
        }
        std::string doubles;
        JsonWriter d(doubles, c.style);
        d.StartArray();
        for (const rapidjson::Value& v : doc.GetArray()) d.Double(v.GetDouble());
        d.EndArray();
        EXPECT_EQ(doubles, c.text);
    }
}

// The project file's eight decimals: a float is written with the fewest digits that read back
// as the same float, so a save of a file that was read back writes the same numbers. Its exact
// double cut to eight places would not (0.13833217 read as a float is written as 0.13833218).
TEST(JsonWriter, ProjectFileFloatsReadBackAndWriteTheSame)
{
    const float values[] = {0.1383321732f, 0.02436827f, 0.8795613f, 1.0f / 3.0f, 536870912.0f, 3.4028235e38f,
                            -1.5e-9f,      123456.789f, 0.0f,       -0.5f};
    for (float start : values)
    {
        float value = start;
        std::string first;
        for (int round = 0; round < 4; ++round)
        {
            std::string out;
            JsonWriter w(out);  // eight decimals, as the project file
            w.StartArray();
            w.Float(value);
            w.EndArray();
            if (round == 0) first = out;
            EXPECT_EQ(out, first) << start << ", save " << round;
            rapidjson::Document doc;
            doc.Parse(out.c_str());
            ASSERT_TRUE(doc.IsArray() && doc[0].IsNumber()) << out;
            value = static_cast<float>(doc[0].GetDouble());
            if (round == 0 && std::fabs(start) >= 1e-6f)
            {
                EXPECT_EQ(value, start) << out;
            }
        }
    }
}

// A float whose fewest digits run past the eight places cannot come back as itself; its first
// save settles it: every later save of what was read back writes the same text.
TEST(JsonWriter, AFloatFinerThanThePlacesSettlesAtItsFirstSave)
{
    const float values[] = {0.0274731573f, 0.176293299f, 0.215411589f, 0.230569229f, 0.0894155353f};
    for (float start : values)
    {
        float value = start;
        std::string first;
        for (int round = 0; round < 4; ++round)
        {
            std::string out;
            JsonWriter w(out);
            w.Float(value);
            if (round == 0) first = out;
            EXPECT_EQ(out, first) << start << ", save " << round;
            value = std::strtof(out.c_str(), nullptr);
        }
        EXPECT_NEAR(value, start, 2e-8f) << first;
    }
}

// A resolution read from a file: the first two numbers, each held to the int range; anything
// shorter or of other values is no pair and leaves the default.
TEST(JsonReaders, IntPairsAreTheFirstTwoNumbersOrNothing)
{
    struct Case
    {
        const char* text;
        bool read;
        int32_t first, second;
    } cases[] = {
        {R"({"R": [1920, 1080]})", true, 1920, 1080},
        {R"({"R": [640.9, 480, 7]})", true, 640, 480},
        {R"({"R": [1e12, -1e12]})", true, INT32_MAX, INT32_MIN},
        {R"({"R": [5]})", false, 1, 2},
        {R"({"R": ["5", 6]})", false, 1, 2},
        {R"({"R": {"x": 5, "y": 6}})", false, 1, 2},
        {R"({"Other": [5, 6]})", false, 1, 2},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        doc.Parse(c.text);
        int32_t first = 1, second = 2;
        EXPECT_EQ(ReadJsonIntPair("R", doc, first, second), c.read) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

TEST(JsonReaders, MissingOrMistypedMembersLeaveDefaults)
{
    rapidjson::Document d;
    d.Parse(R"({"b": 1, "t": true, "i": -3, "u": 4294967295, "f": 3, "s": "x", "o": {}, "a": []})");
    bool b = true;
    EXPECT_TRUE(ReadJsonBool("b", d, b));
    EXPECT_FALSE(b);  // a number is found, but only true reads as true
    EXPECT_TRUE(ReadJsonBool("t", d, b));
    EXPECT_TRUE(b);
    int i = 7;
    EXPECT_FALSE(ReadJsonInt("missing", d, i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(ReadJsonInt("s", d, i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(ReadJsonInt("u", d, i));
    EXPECT_EQ(i, -1);
    float f = 0;
    EXPECT_TRUE(ReadJsonFloat("f", d, f));
    EXPECT_FLOAT_EQ(f, 3.0f);
    std::string s = "default";
    EXPECT_FALSE(ReadJsonString("i", d, s));
    EXPECT_EQ(s, "default");
    const JsonValue* p = nullptr;
    EXPECT_FALSE(FindJsonContainerMember("s", d, p));
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(FindJsonContainerMember("a", d, p));
    EXPECT_TRUE(p && p->IsArray());
}

// A whole number that no 32-bit field holds (a hand-edited file, a peer's payload) is no value of
// the field: it keeps its default rather than the low bits of the number, which would be some
// other, plausible value (5000000000 would read as 705032704, 4294967297 as 1). Numbers of the
// unsigned 32-bit range stay as they always read: 4294967295 is -1, the null reference.
TEST(JsonReaders, WholeNumbersBeyondThirtyTwoBitsKeepTheDefault)
{
    rapidjson::Document d;
    d.Parse(R"({"big": 5000000000, "one more": 4294967297, "low": -2147483649, "huge": 18446744073709551615,
              "top": 2147483647, "bottom": -2147483648, "unsigned top": 4294967295, "unsigned": 3000000000})");
    ASSERT_FALSE(d.HasParseError());
    struct Case
    {
        const char* name;
        bool found;
        int value;
    } cases[] = {{"big", false, 7},        {"one more", false, 7},          {"low", false, 7},
                 {"huge", false, 7},       {"top", true, 2147483647},       {"bottom", true, INT32_MIN},
                 {"unsigned top", true, -1}, {"unsigned", true, static_cast<int>(3000000000u)}};
    for (const Case& c : cases)
    {
        int out = 7;
        EXPECT_EQ(ReadJsonInt(c.name, d, out), c.found) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
        unsigned u = 9;
        EXPECT_EQ(ReadJsonUint(c.name, d, u), c.found) << c.name;
        EXPECT_EQ(u, c.found ? static_cast<unsigned>(c.value) : 9u) << c.name;
    }
}

// The readers on the members a file or a peer may hold in other forms: every number reads as a
// float, a string stops at its first NUL, a container member must be an object or an array,
// and a member that is not there or of another type leaves the caller's default as it was.
TEST(JsonReaders, EachReaderTakesOnlyItsOwnForms)
{
    rapidjson::Document d;
    d.Parse(R"({"n": 3, "neg": -2, "big": 5000000000, "real": 2.5, "s": "ab\u0000cd", "t": true,
              "f": false, "o": {"x": 1}, "a": [1], "str": "x", "nul": null})");
    ASSERT_FALSE(d.HasParseError());
    struct FloatCase
    {
        const char* name;
        bool found;
        float value;
    } floats[] = {{"n", true, 3.0f},       {"neg", true, -2.0f}, {"big", true, 5.0e9f}, {"real", true, 2.5f},
                  {"s", false, 9.0f},      {"t", false, 9.0f},   {"nul", false, 9.0f},  {"missing", false, 9.0f}};
    for (const FloatCase& c : floats)
    {
        float out = 9.0f;
        EXPECT_EQ(ReadJsonFloat(c.name, d, out), c.found) << c.name;
        EXPECT_FLOAT_EQ(out, c.value) << c.name;
    }
    struct BoolCase
    {
        const char* name;
        bool found;
        bool value;
    } bools[] = {{"t", true, true}, {"f", true, false}, {"n", true, false}, {"str", true, false},
                 {"nul", true, false}, {"missing", false, true}};
    for (const BoolCase& c : bools)
    {
        bool out = true;
        EXPECT_EQ(ReadJsonBool(c.name, d, out), c.found) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
    }
    std::string text = "default";
    EXPECT_TRUE(ReadJsonString("s", d, text));
    EXPECT_EQ(text, "ab") << "up to the first NUL";
    int number = 7;
    EXPECT_FALSE(ReadJsonInt("real", d, number));
    EXPECT_FALSE(ReadJsonInt("t", d, number));
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(ReadJsonInt("neg", d, number));
    EXPECT_EQ(number, -2);
    const JsonValue* container = &d;
    for (const char* name : {"str", "n", "t", "nul", "missing"})
    {
        EXPECT_FALSE(FindJsonContainerMember(name, d, container)) << name;
        EXPECT_EQ(container, &d) << name;
    }
    EXPECT_TRUE(FindJsonContainerMember("o", d, container));
    EXPECT_TRUE(container->IsObject());
    // A value that is not an object has no members at all.
    float out = 1.0f;
    EXPECT_FALSE(ReadJsonFloat("n", d["a"], out));
    EXPECT_FLOAT_EQ(out, 1.0f);
}

// A number too big for a float (a hand-edited file, a peer's payload) is no value of a float field
// and keeps the default, as a whole number beyond 32 bits does for an int: read as it stands it
// would be an infinity, which no JSON can hold, and the next save would have turned it into 1.
TEST(JsonReaders, NumbersBeyondAFloatsRangeKeepTheDefault)
{
    rapidjson::Document d;
    d.Parse(R"({"over": 1e39, "far": 1e300, "under": -1e300, "edge": 3.4028234663852886e38, "tiny": 1e-50,
                "written": -3.4028235e38, "halfway": 3.4028235677973366e38, "short": -3.4028235677973362e38,
                "text": "1"})");
    ASSERT_FALSE(d.HasParseError());
    struct Case
    {
        const char* name;
        bool found;
        float value;
    } cases[] = {{"over", false, 9.0f}, {"far", false, 9.0f},  {"under", false, 9.0f}, {"edge", true, FLT_MAX},
                 {"tiny", true, 0.0f},  {"written", true, -FLT_MAX}, {"halfway", false, 9.0f},
                 {"short", true, -FLT_MAX}, {"text", false, 9.0f}};
    for (const Case& c : cases)
    {
        // The member reader and the reader of a value found by hand (an array's element) agree.
        float element = 9.0f;
        EXPECT_EQ(JsonNumberAsFloat(d[c.name], element), c.found) << c.name;
        EXPECT_EQ(element, c.value) << c.name;
        float out = 9.0f;
        EXPECT_EQ(ReadJsonFloat(c.name, d, out), c.found) << c.name;
        EXPECT_TRUE(std::isfinite(out)) << c.name;
        EXPECT_EQ(out, c.value) << c.name;
        std::string text;
        JsonWriter w(text);
        w.Float(out);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), c.value) << c.name << ": written as " << text;
    }
}
