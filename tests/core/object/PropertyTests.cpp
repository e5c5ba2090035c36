#include "ObjectTestKit.h"
#include "core/util/Timecode.h"

#include <rapidjson/document.h>

namespace
{
struct CallLog
{
    std::vector<int> flags;
    PropertyCallback Callback()
    {
        return [this](VXCallbackPropertyBase&, void*, int f) { flags.push_back(f); };
    }
};

std::string Change(VXCallbackPropertyBase& p)
{
    std::string out;
    JsonWriter w(out);
    p.SerializeChange(w, nullptr);
    return out;
}
}

TEST(Properties, SetStoreCommitAcceptCopies)
{
    CallLog log;
    VXProperty<int32_t> p(nullptr, 1, 7, log.Callback());
    p.Set(7);
    EXPECT_TRUE(log.flags.empty());  // equal value: nothing happens

    p.Store(8);
    p.Store(9);
    p.Store(10);
    p.Commit();
    ASSERT_EQ(log.flags.size(), 1u);
    EXPECT_EQ(p.previous, 10);

    p.Store(11);
    p.Store(10);
    p.Commit();  // back to the settled value: no record
    EXPECT_EQ(log.flags.size(), 1u);

    p.Store(12);
    p.Accept();
    p.Commit();
    EXPECT_EQ(log.flags.size(), 1u);
    EXPECT_EQ(p.committed, 12);
}

TEST(Properties, ChangeRecordRoundTrip)
{
    CallLog log;
    VXProperty<int32_t> p(nullptr, 1, 1, log.Callback());
    p.Store(5);
    EXPECT_EQ(Change(p), "{\"Prev\": 1,\"Current\": 5}");

    rapidjson::Document d;
    d.Parse(R"({"Prev": 1, "Current": 5})");
    EXPECT_TRUE(p.DeserializeChange(d, true));
    EXPECT_EQ(p.current, 1);
    EXPECT_EQ(p.previous, 1);
    EXPECT_EQ(p.committed, 1);
    EXPECT_EQ(log.flags, std::vector<int>{PropFlag_FromRecord});

    rapidjson::Document missing;
    missing.Parse(R"({"Prev": 1})");
    EXPECT_FALSE(p.DeserializeChange(missing, false));
    EXPECT_EQ(p.current, 1);

    EXPECT_TRUE(p.ReadAndCommit(d, false));
    EXPECT_EQ(p.current, 5);
    EXPECT_EQ(log.flags.back(), PropFlag_Edit);
}

TEST(Properties, ValueFormsOfVectorsAndFloats)
{
    CallLog log;
    VXProperty<glm::vec3> v(nullptr, 3, glm::vec3(0.5f, -1.0f, 0.1f), log.Callback());
    v.Store(glm::vec3(1.0f / 3.0f, 2.0f, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(Change(v), "{\"Prev\": [0.5, -1.0, 0.1],\"Current\": [0.33333334, 2.0, 1]}");
    VXProperty<float> f(nullptr, 2, 0.0f, log.Callback());
    f.Set(std::nanf(""));
    size_t n = log.flags.size();
    f.Set(std::nanf(""));  // a NaN equals nothing: always a change
    EXPECT_EQ(log.flags.size(), n + 1);
}

TEST(Properties, NullReferenceRoundTrips)
{
    CallLog log;
    VXObjectRefProperty<TestThing> r(nullptr, 5, nullptr, log.Callback());
    EXPECT_EQ(Change(r), "{\"Prev\": 4294967295,\"Current\": 4294967295}");
    rapidjson::Document d;
    d.Parse(R"({"Prev": 4294967295, "Current": 123456})");
    EXPECT_TRUE(r.DeserializeChange(d, true));
    EXPECT_EQ(r.current, nullptr);
    EXPECT_FALSE(r.DeserializeChange(d, false));  // no such object: null, and a failure
    EXPECT_EQ(r.current, nullptr);
    EXPECT_FALSE(r.ReadAndCommit(d, false));
}

TEST(Properties, SizedTextCutsAndReportsFalseOnReadAndCommit)
{
    CallLog log;
    VXSizedStringProperty<128> s(nullptr, 71, "", log.Callback());
    std::string longText(200, 'a');
    s.SetText(longText);
    EXPECT_EQ(std::string(s.Text()).size(), 127u);
    EXPECT_TRUE(log.flags.empty());

    rapidjson::Document d;
    std::string json = "{\"Current\": \"" + longText + "\"}";
    d.Parse(json.c_str());
    s.SetText("x");
    EXPECT_TRUE(s.DeserializeChange(d, false));
    EXPECT_EQ(std::string(s.Text()).size(), 127u);

    s.SetText("other");
    log.flags.clear();
    EXPECT_FALSE(s.ReadAndCommit(d, false));
    EXPECT_EQ(log.flags, std::vector<int>{PropFlag_Edit});  // still recorded

    // Stale bytes behind the terminator count as a change.
    s.SetText("abc");
    log.flags.clear();
    s.Buffer()[1] = 0;
    s.Commit();
    EXPECT_EQ(log.flags.size(), 1u);
}

TEST(Properties, PointerOverrideTextKeeps31Characters)
{
    CallLog log;
    VXPtrOverrideStringProperty p(nullptr, 9, "own", log.Callback());
    char buffer[32] = {};
    p.AttachBuffer(buffer);
    p.Store(std::string(40, 'b'));
    EXPECT_EQ(std::string(buffer), std::string(31, 'b'));
    EXPECT_EQ(p.CurrentText(), std::string(31, 'b'));
    EXPECT_EQ(*p.ValuePtr(), "own");  // the value pointer always gives the own value
}

TEST(Properties, EulerCacheFollowsRotation)
{
    CallLog log;
    RotationProperty r(nullptr, 45, log.Callback());
    EXPECT_EQ(r.EulerDegrees, glm::vec3(0.0f));
    glm::quat q = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    r.Set(q);
    EXPECT_NEAR(r.EulerDegrees.z, 90.0f, 1e-3);
    r.SetSilently(glm::quat(1, 0, 0, 0));
    EXPECT_NEAR(r.EulerDegrees.z, 0.0f, 1e-4);
    r.Store(q);
    EXPECT_NEAR(r.EulerDegrees.z, 90.0f, 1e-3);
    rapidjson::Document d;
    d.Parse(R"({"Prev": [0, 0, 0, 1], "Current": [0, 0, 0, 1]})");
    EXPECT_TRUE(r.DeserializeChange(d, true));
    EXPECT_NEAR(r.EulerDegrees.z, 0.0f, 1e-4);
}

TEST(Properties, TimecodeValueForm)
{
    CallLog log;
    VXProperty<timecodeHMSF> t(nullptr, 7, timecodeHMSF{}, log.Callback());
    t.Store(timecodeHMSF{1, 2, 3, 4});
    EXPECT_EQ(Change(t), "{\"Prev\": [0, 0, 0, 0, false],\"Current\": [1, 2, 3, 4, false]}");
    rapidjson::Document d;
    d.Parse(R"({"Prev": [5, 6, 7, 8, true], "Current": [1, 2]})");
    EXPECT_TRUE(t.DeserializeChange(d, true));
    EXPECT_EQ(t.current, (timecodeHMSF{5, 6, 7, 8}));
    EXPECT_FALSE(t.DeserializeChange(d, false));  // too short: unchanged
    EXPECT_EQ(t.current, (timecodeHMSF{5, 6, 7, 8}));
}
