// The GET answer's document: the state written compactly with the version members at the end
// of its root. The direct copy gives the bytes that a parse and a new write by RapidJSON give,
// for the show's own state and for texts made to trip it (escapes, control characters, UTF-8,
// numbers of every size and form, whitespace of raw values); the forms it cannot copy take the
// parse.
#include "remote/web/WebUiTestKit.h"

#include "core/util/JsonWriter.h"
#include "graph/variables/VStringVariable.h"
#include "remote/web/WebUiState.h"

#include <random>

using namespace webtest;

namespace
{
void ExpectSameAsParsing(const std::string& state, const std::string& what)
{
    std::string direct, parsed;
    const bool ok = BuildWebUiVersionDocument(state, "1.2.3", "https://dl.example/webui", direct);
    const bool okParsed = BuildWebUiVersionDocumentByParsing(state, "1.2.3", "https://dl.example/webui", parsed);
    EXPECT_EQ(ok, okParsed) << what;
    EXPECT_EQ(direct, parsed) << what << "\n" << state;
}
}  // namespace

class WebUiStateTest : public WebUiTest
{
};

TEST_F(WebUiStateTest, TheShowsStateCopiesAsAParseWritesIt)
{
    VXTimelineGroup* group = AddGroup(3, "Bühne \"A\"\\\t1");
    group->Timelines.Items()[0]->Name.SetText(std::string("Line\nbreak\x01\x1f end"));
    group->Timelines.Items()[1]->EnterPlayState(PlayheadMode_Play);
    const float values[] = {1.0f / 3.0f, -0.0f, 123456.789f, 1e-7f, 3.4e38f, 2.5f, 0.1f, -7.0f};
    for (float value : values)
    {
        auto* v = AddVariable<VFloatVariable>(VariableType_Float, true);
        v->SetRange({-1e39f, 1e39f}, 0);
        v->SetValue(value, true);
    }
    AddVariable<VBooleanVariable>(VariableType_Boolean, true);
    auto* text = AddVariable<VStringVariable>(VariableType_String, true);
    text->SetText("quote \" slash / back \\ tab \t nul-free \x02 ü €", true);
    std::string state;
    ASSERT_TRUE(BuildWebUiState(std::string(), state));
    ExpectSameAsParsing(state, "the show");

    std::string direct;
    ASSERT_TRUE(BuildWebUiVersionDocument(state, "0.0.0", "", direct));
    const rapidjson::Document doc = ParseJson(direct);
    EXPECT_STREQ(doc["Latest.Version"].GetString(), "0.0.0");
    EXPECT_STREQ(doc["Download.URL"].GetString(), "");
}

TEST(WebUiVersionDocument, TextsMadeToTripTheCopy)
{
    auto written = [](auto&& fill) {
        std::string text;
        JsonWriter w(text, JsonWriter::LiveEditStyle());
        w.StartObject();
        fill(w);
        w.EndObject();
        return text;
    };
    const double numbers[] = {0.0,   -0.0,   0.1,   1.0 / 3.0, 2.0,    -7.5,  1e-7,   123456.789012, 1e15,
                              1e16,  1e21,   1e22,  1e300,     5e-324, 3.4e38, 12345678901.123456,
                              99999999999.99999, 4294967296.5, -2147483649.0};
    for (double number : numbers)
        ExpectSameAsParsing(written([&](JsonWriter& w) { w.Key("n"); w.Double(number); }), std::to_string(number));
    for (int64_t number : {int64_t{0}, int64_t{-1}, int64_t{4294967296}, int64_t{-9223372036854775807 - 1}})
        ExpectSameAsParsing(written([&](JsonWriter& w) { w.Key("i"); w.Int64(number); }), std::to_string(number));
    ExpectSameAsParsing(written([](JsonWriter& w) { w.Key("u"); w.Uint64(18446744073709551615ull); }), "uint64");
    // Raw values written by other hands: their own whitespace and number forms.
    for (const char* raw : {"{\n  \"a\": 1,\n\t\"b\": [1, 2]\n}", "1.50", "1.0e5", "1E-3", "[ 0.10 , 2.000 ]",
                            "\"a \\u00e9 \\/ b\"", "-0", "12.0"})
        ExpectSameAsParsing(written([&](JsonWriter& w) { w.Key("raw"); w.RawValue(raw); }), raw);
    ExpectSameAsParsing("{}", "empty");
    ExpectSameAsParsing(" { } ", "empty with blanks");
    ExpectSameAsParsing("[1, 2]", "not an object");
    ExpectSameAsParsing("", "nothing");

    // Many values of every size, as the variables write them.
    std::mt19937_64 random(1234);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 14);
    const std::string many = written([&](JsonWriter& w) {
        w.Key("values");
        w.StartArray();
        for (int i = 0; i < 20000; ++i)
        {
            const double v = mantissa(random) * std::pow(10.0, exponent(random));
            if (i % 2) w.Float(static_cast<float>(v));
            else w.Double(v);
        }
        w.EndArray();
    });
    ExpectSameAsParsing(many, "20000 random numbers");
}
