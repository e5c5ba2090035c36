// The GET answer's document, written in one pass without whitespace, against the one made by a
// parse of the state document and a new write by RapidJSON: the same bytes for names with
// quotes, escapes, control characters and UTF-8 and for every exposed type; the same values
// for thousands of numbers of every size, each with the state document's own digits.
#include "remote/web/WebUiTestKit.h"

#include "variables/VIntegerVariable.h"
#include "variables/VStringVariable.h"
#include "remote/web/WebUiState.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace webtest;

namespace
{
// Equal texts, or where they part first.
std::string Difference(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return std::string();
    const size_t from = i > 80 ? i - 80 : 0;
    return "direct: " + a.substr(from, 120) + "\nparsed: " + b.substr(from, 120);
}
}  // namespace

class WebUiStateTest : public WebUiTest
{
protected:
    // The direct document and the one made by parsing the state document.
    std::pair<std::string, std::string> Documents()
    {
        std::string state, direct, parsed;
        EXPECT_TRUE(BuildWebUiState(std::string(), state));
        EXPECT_TRUE(BuildWebUiVersionDocument("1.2.3", "https://dl.example/webui", direct));
        EXPECT_TRUE(BuildWebUiVersionDocumentByParsing(state, "1.2.3", "https://dl.example/webui", parsed));
        return {direct, parsed};
    }
    VFloatVariable* AddFloat(float value, float range = 2e9f)
    {
        auto* v = AddVariable<VFloatVariable>(VariableType_Float, true);
        v->SetRange({-range, range}, 0);
        v->SetValue(value, true);
        return v;
    }
};

TEST_F(WebUiStateTest, TheDirectDocumentIsWhatAParseWouldWrite)
{
    VXTimelineGroup* group = AddGroup(3, "B\xc3\xbchne \"A\"\\\t1");
    group->Timelines.Items()[0]->Name.SetText(std::string("Line\nbreak\x01\x1f end /"));
    group->Timelines.Items()[1]->EnterPlayState(PlayheadMode_Play);
    for (float value : {1.0f / 3.0f, -0.0f, 123456.789f, 1e-7f, 2.5f, 0.1f, -7.0f, 1e9f})
        AddFloat(value);
    for (int32_t type : {VariableType_Boolean, VariableType_Integer, VariableType_Color, VariableType_Resolution,
                         VariableType_Event})
        AddVariable<VVariable>(type, true);
    auto* text = AddVariable<VStringVariable>(VariableType_String, true);
    text->SetText("quote \" slash / back \\ tab \t \x02 \xc3\xbc \xe2\x82\xac", true);
    auto [direct, parsed] = Documents();
    EXPECT_EQ(Difference(direct, parsed), "");
    const rapidjson::Document doc = ParseJson(direct);
    EXPECT_STREQ(doc["Latest.Version"].GetString(), "1.2.3");
    EXPECT_STREQ(doc["Download.URL"].GetString(), "https://dl.example/webui");
}

// A timeline's "Time" is its playhead as four integers: hours, minutes, seconds and frames.
TEST_F(WebUiStateTest, ATimelinesTimeIsFourIntegersHoursToFrames)
{
    VXTimelineGroup* group = AddGroup(1, "Shows");
    VXTimeline* timeline = group->Timelines.Items()[0];
    timeline->PlayheadTimecode.hours = 1;
    timeline->PlayheadTimecode.minutes = 2;
    timeline->PlayheadTimecode.seconds = 3;
    timeline->PlayheadTimecode.frames = 4;
    const rapidjson::Document doc = ParseJson(Documents().first);
    ASSERT_TRUE(doc["Timelines"].IsArray());
    ASSERT_EQ(doc["Timelines"].Size(), 1u);
    const rapidjson::Value& time = doc["Timelines"][0]["Time"];
    ASSERT_TRUE(time.IsArray());
    ASSERT_EQ(time.Size(), 4u);
    for (rapidjson::SizeType i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(time[i].IsInt());
        EXPECT_EQ(time[i].GetInt(), static_cast<int>(i) + 1);
    }
}

// Over thousands of values the two documents hold the same values; where RapidJSON writes a
// longer digit string for the same double (0.26124 as 0.26124000000000005), the direct one
// keeps the state document's five decimals.
TEST_F(WebUiStateTest, ThousandsOfValuesOfEverySize)
{
    std::mt19937_64 random(1234);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-8, 9);
    for (int i = 0; i < 3000; ++i) AddFloat(static_cast<float>(mantissa(random) * std::pow(10.0, exponent(random))));
    auto [direct, parsed] = Documents();
    // Compared as exactly read numbers: the default parse may be a unit off in the last place
    // (0.02695 as 0.026950000000000002, its full digits as ...05).
    auto exact = [](const std::string& text) {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
        EXPECT_FALSE(doc.HasParseError());
        return doc;
    };
    EXPECT_TRUE(exact(direct) == exact(parsed)) << "the same values";
    EXPECT_LE(direct.size(), parsed.size());
}

// A range of 3e38 has no five-decimal form: it is written with all its digits, and both the
// direct document and the one read back (read at full precision) keep the value itself.
TEST_F(WebUiStateTest, AFloatBeyondFiveDecimalsKeepsItsValue)
{
    AddFloat(1.0f, 3e38f);
    auto [direct, parsed] = Documents();
    EXPECT_NE(direct.find("\"Max\":[3.0000000054977559e38]"), std::string::npos);
    EXPECT_NE(parsed.find("\"Max\":[3.0000000054977559e38]"), std::string::npos) << parsed.substr(0, 400);
    EXPECT_EQ(static_cast<float>(ParseJson(direct)["Global.Variables"][0]["Vars"][0]["Data"]["SrcData"]["Max"][0].GetDouble()),
              3e38f);
}

// A browser knows no enumerations: an Integer variable shown as one of the built-in choices
// reaches it as a dropdown of that choice's labels, while the project file keeps the
// enumerator and the variable's own (empty) labels.
TEST_F(WebUiStateTest, AnEnumeratedIntegerReachesTheBrowserAsADropdownOfItsLabels)
{
    struct Case
    {
        const char* what;
        int32_t enumerator, mode;
        std::vector<std::string> ownLabels;
        int32_t webMode;
        std::vector<std::string> webLabels;
    };
    const std::vector<std::string> blendModes = VIntegerInput::EnumerationLabels(6);
    ASSERT_EQ(blendModes.size(), 21u);
    const Case cases[] = {
        {"blend modes", 6, 0, {}, 1, blendModes},
        {"play states", 2, 0, {}, 1, {"Stop", "Play", "Pause", "Play section then pause", "Loop section", "No change"}},
        {"own labels", 0, 1, {"Low", "High"}, 1, {"Low", "High"}},
        {"plain number", 0, 0, {}, 0, {}},
        {"no table named", -1, 0, {}, 0, {}},
    };
    for (const Case& c : cases)
    {
        auto* pin = dynamic_cast<VIntegerInput*>(AddVariable<VIntegerVariable>(VariableType_Integer, true)->GetInput());
        ASSERT_NE(pin, nullptr);
        pin->SetEnumerator(c.enumerator);
        pin->mode.SetSilently(c.mode);
        pin->labels.SetSilently(c.ownLabels);
    }
    auto labelsOf = [](const rapidjson::Value& data) {
        std::vector<std::string> labels;
        for (const auto& l : data["Labels"].GetArray()) labels.emplace_back(l.GetString());
        return labels;
    };

    const rapidjson::Document web = ParseJson(Documents().first);
    std::string saved;
    {
        JsonWriter w(saved, JsonWriter::CompactStyle());
        WriteGlobalVariablesSection(w, false);
    }
    const rapidjson::Document project = ParseJson(saved);
    const rapidjson::Value& webVars = web["Global.Variables"][0]["Vars"];
    const rapidjson::Value& savedVars = project["Variables"][0]["Vars"];
    ASSERT_EQ(webVars.Size(), std::size(cases));
    ASSERT_EQ(savedVars.Size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const auto k = static_cast<rapidjson::SizeType>(i);
        const rapidjson::Value& webData = webVars[k]["Data"]["SrcData"];
        EXPECT_EQ(webData["Enumerator"].GetInt(), c.enumerator);
        EXPECT_EQ(webData["Mode"].GetInt(), c.webMode);
        EXPECT_EQ(labelsOf(webData), c.webLabels);
        const rapidjson::Value& savedData = savedVars[k]["Data"]["SrcData"];
        EXPECT_EQ(savedData["Enumerator"].GetInt(), c.enumerator);
        EXPECT_EQ(savedData["Mode"].GetInt(), c.mode);
        EXPECT_EQ(labelsOf(savedData), c.ownLabels);
    }
}
