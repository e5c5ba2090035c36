#include "ObjectTestKit.h"
#include "core/object/LiveEdits.h"
#include "core/util/Timecode.h"

#include <rapidjson/document.h>

#include <functional>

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

// A number that does not fit the property's type (a hand-edited record, a peer's or a web
// client's payload) is no value of it: the property keeps what it holds and reports the failure,
// never the low bits of the number or an infinity.
TEST(Properties, NumbersBeyondTheTypeAreRefusedAndLeaveTheValue)
{
    struct Case
    {
        const char* json;
        bool accepted;
    };
    auto run = [](VXCallbackPropertyBase& p, const Case& c, const std::function<std::string()>& value) {
        rapidjson::Document d;
        d.Parse(c.json);
        const std::string before = value();
        EXPECT_EQ(p.DeserializeChange(d, false), c.accepted) << c.json;
        if (!c.accepted)
        {
            EXPECT_EQ(value(), before) << c.json;
        }
        EXPECT_EQ(p.ReadAndCommit(d, false), c.accepted) << c.json;
        if (!c.accepted)
        {
            EXPECT_EQ(value(), before) << c.json;
        }
    };
    CallLog log;
    VXProperty<int32_t> i(nullptr, 1, 7, log.Callback());
    for (const Case& c : {Case{R"({"Current": 4294967301})", false}, Case{R"({"Current": -4294967291})", false},
                          Case{R"({"Current": 9223372036854775807})", false}, Case{R"({"Current": 12})", true}})
        run(i, c, [&] { return std::to_string(i.current); });
    EXPECT_EQ(i.current, 12);

    VXProperty<uint32_t> u(nullptr, 2, 7u, log.Callback());
    for (const Case& c : {Case{R"({"Current": 4294967296})", false}, Case{R"({"Current": 4294967295})", true}})
        run(u, c, [&] { return std::to_string(u.current); });
    EXPECT_EQ(u.current, 4294967295u);

    VXProperty<float> f(nullptr, 3, 0.5f, log.Callback());
    for (const Case& c : {Case{R"({"Current": 1e39})", false}, Case{R"({"Current": -1e300})", false},
                          Case{R"({"Current": 2.5})", true}})
        run(f, c, [&] { return std::to_string(f.current); });
    EXPECT_EQ(f.current, 2.5f);

    VXProperty<glm::vec3> v(nullptr, 4, glm::vec3(1.0f), log.Callback());
    for (const Case& c : {Case{R"({"Current": [0, 1e39, 0]})", false}, Case{R"({"Current": [0, 2, 3]})", true}})
        run(v, c, [&] { return std::to_string(v.current.x) + "," + std::to_string(v.current.y); });
    EXPECT_EQ(v.current, glm::vec3(0.0f, 2.0f, 3.0f));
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

// A text bound to an outside 32-byte field is cut between characters, never inside one, and
// what the property remembers as settled is what the field holds: a commit with nothing
// edited since records nothing, and a record names the text that was really there.
TEST(Properties, PointerOverrideTextIsCutBetweenCharactersAndSettlesOnWhatItHolds)
{
    const std::string e = "\xC3\xA9";  // a two-byte letter
    const struct
    {
        std::string stored;
        std::string held;
    } cases[] = {
        {std::string(30, 'a') + e + "tail", std::string(30, 'a')},
        {std::string(29, 'a') + e + "tail", std::string(29, 'a') + e},
        {std::string(29, 'a') + "\xE2\x82\xAC" + "x", std::string(29, 'a')},  // a three-byte letter
        {std::string(40, 'b'), std::string(31, 'b')},
        {"short " + e, "short " + e},
    };
    for (const auto& c : cases)
    {
        CallLog log;
        VXPtrOverrideStringProperty p(nullptr, 9, "own", log.Callback());
        char buffer[32] = {};
        p.AttachBuffer(buffer);
        p.Accept();
        p.Set(c.stored);
        EXPECT_EQ(std::string(buffer), c.held) << c.stored;
        EXPECT_EQ(log.flags.size(), 1u) << c.stored;
        p.Commit();
        EXPECT_EQ(log.flags.size(), 1u) << "a commit with no edit recorded a change: " << c.stored;
        p.SetSilently(c.stored);
        EXPECT_EQ(std::string(buffer), c.held) << c.stored;
        p.Store(c.held);
        p.Commit();
        EXPECT_EQ(log.flags.size(), 1u) << "storing the text already held is no change: " << c.stored;
    }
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

namespace
{
// An object whose value lives in a setting of another object while one is attached, as a
// variable's pin shows its layer's setting.
class BoundPinOwner : public VXObject
{
public:
    explicit BoundPinOwner(uint32_t id)
        : VXObject(id, VXType_NodeInputOutput),
          Value(this, 1000, 0.0f, RecordPropertyChange, QueueLiveEditCallback)
    {
        AddProperty(&Value);
    }
    void WriteJson(JsonWriter&) override {}
    void OnPropertyChanged(int id) override { changed.push_back(id); }

    VXPtrOverrideProperty<float> Value;
    std::vector<int> changed;
};
}

using PointerOverrideTest = ObjectModelTest;

TEST_F(PointerOverrideTest, AttachedValueIsSetCommittedRecordedAndUndone)
{
    BoundPinOwner* pin = CreateObject<BoundPinOwner>(40);
    float setting = 2.5f;  // the layer's own value
    pin->Value.Attach(&setting);
    EXPECT_EQ(pin->Value.previous, 2.5f);  // settled at what was attached: nothing to record
    pin->Value.Commit();
    EXPECT_TRUE(undo->History().empty());

    pin->Value.Set(4.0f);
    EXPECT_EQ(setting, 4.0f);
    EXPECT_EQ(pin->Value.current, 0.0f);  // the own value is left alone
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_NE(undo->History().back().record.find("\"PropId\": 1000,\"Data\": {\"Prev\": 2.5,\"Current\": 4.0}"),
              std::string::npos)
        << undo->History().back().record;

    // An edit through the value pointer, as a widget makes it, committed when released.
    *pin->Value.ValuePtr() = 5.0f;
    *pin->Value.ValuePtr() = 6.0f;
    pin->Value.Commit();
    ASSERT_EQ(undo->History().size(), 2u);
    EXPECT_NE(undo->History().back().record.find("{\"Prev\": 4.0,\"Current\": 6.0}"), std::string::npos);

    // Undo and redo write back into the attached value.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(setting, 4.0f);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(setting, 2.5f);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(setting, 4.0f);
    EXPECT_EQ(pin->Value.previous, 4.0f);
    EXPECT_EQ(pin->Value.current, 0.0f);
    EXPECT_EQ(undo->History().size(), 2u);
    EXPECT_EQ(pin->changed, (std::vector<int>{1000, 1000, 1000}));

    // A store then a set back to the settled value: no record, and the value is what was set.
    pin->Value.Store(9.0f);
    pin->Value.Set(4.0f);
    EXPECT_EQ(setting, 4.0f);
    // Accept settles a stored value without a record.
    pin->Value.Store(7.0f);
    pin->Value.Accept();
    pin->Value.Commit();
    EXPECT_EQ(undo->History().size(), 2u);
    EXPECT_EQ(pin->Value.Value(), 7.0f);
}

TEST_F(PointerOverrideTest, RecordsAndPeersReachTheAttachedValue)
{
    DefaultClusterLink().enabled = true;
    BoundPinOwner* pin = CreateObject<BoundPinOwner>(41);
    float setting = 1.0f;
    pin->Value.Attach(&setting);

    // A value applied as a new edit (the WebUI's requests) is committed and recorded.
    rapidjson::Document d;
    d.Parse(R"({"Prev": 1, "Current": 3})");
    EXPECT_TRUE(pin->Value.ReadAndCommit(d, false));
    EXPECT_EQ(setting, 3.0f);
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_NE(undo->History().back().record.find("{\"Prev\": 1.0,\"Current\": 3.0}"), std::string::npos);

    // A live edit from a peer lands in the attached value and is not recorded.
    ASSERT_TRUE(ApplyLiveEditsMessage(
        R"({"Edits": [{"ObjectId": 41, "PropId": 1000, "Data": {"Prev": 3, "Current": 8}}]})"));
    EXPECT_EQ(setting, 8.0f);
    EXPECT_EQ(pin->Value.previous, 8.0f);
    EXPECT_EQ(undo->History().size(), 1u);

    // The live edit this machine sends carries the attached value.
    Sent().clear();
    setting = 5.0f;
    pin->Value.NotifyEdited();
    for (int i = 0; i < 3; ++i) undo->SendLiveEdits();
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_NE(Sent()[0].payload.find("{\"Prev\": 8.0,\"Current\": 5.0}"), std::string::npos) << Sent()[0].payload;

    // Detached, the property works on its own value again.
    pin->Value.Attach(nullptr);
    pin->Value.Set(2.0f);
    EXPECT_EQ(pin->Value.current, 2.0f);
    EXPECT_EQ(setting, 5.0f);
}

TEST(Properties, FormattedTextIsCutToThirtyOneCharactersAndCommittedWithoutCallback)
{
    CallLog log;
    VXSizedStringProperty<32> s(nullptr, 71, "old", log.Callback());
    s.SetFormatted("Section %d", 12);
    EXPECT_STREQ(s.Text(), "Section 12");
    EXPECT_EQ(s.current, s.committed);
    // The bytes behind a shorter text are zero, so no stale byte counts as a change.
    for (size_t i = std::string("Section 12").size(); i < 32; ++i) EXPECT_EQ(s.current[i], 0) << i;

    s.SetFormatted("%s", std::string(40, 'x').c_str());
    EXPECT_EQ(std::string(s.Text()), std::string(31, 'x'));
    EXPECT_EQ(s.current[31], 0);
    EXPECT_TRUE(log.flags.empty());
    s.Commit();
    EXPECT_TRUE(log.flags.empty());

    // A cut never splits a character: a camera named with accents and a word after it (the
    // calibration's "%s point") keeps whole characters only, so the name stays UTF-8.
    std::string accents;
    for (int i = 0; i < 14; ++i) accents += "\xC3\x84";  // "Ä" fourteen times, 28 bytes
    s.SetFormatted("%s point", ("xy" + accents + "\xC3\x84").c_str());
    EXPECT_EQ(std::string(s.Text()), "xy" + accents) << "a cut inside a character";
    s.SetFormatted("%s\xC3\x84", (accents + "xy").c_str());
    EXPECT_EQ(std::string(s.Text()), accents + "xy") << "a cut inside a character";
    for (size_t i = std::strlen(s.Text()); i < 32; ++i) EXPECT_EQ(s.current[i], 0) << i;
    EXPECT_EQ(s.current, s.committed);
}

// A text typed into the field (stored, not yet committed) and then set back to the settled
// text by some other hand (a reset to default, a remote request, a cue) takes that text:
// the typed text goes, nothing is recorded, and the commit that ends the typing records
// nothing either. With a buffer attached the buffer shows the settled text again.
TEST(Properties, PointerOverrideTextSetBackToItsSettledTextDropsTheTypedText)
{
    for (const bool withBuffer : {false, true})
    {
        CallLog log;
        CallLog peers;
        VXPtrOverrideStringProperty p(nullptr, 147, "settled", log.Callback(), peers.Callback());
        char buffer[32] = {};
        if (withBuffer)
        {
            p.AttachBuffer(buffer);
            p.SetSilently("settled");
        }
        p.Accept();
        p.Store("typed");
        ASSERT_EQ(p.CurrentText(), "typed");
        p.Set("settled");
        EXPECT_EQ(p.CurrentText(), "settled") << "buffer " << withBuffer;
        if (withBuffer)
        {
            EXPECT_STREQ(buffer, "settled");
        }
        EXPECT_EQ(p.previous, "settled");
        EXPECT_TRUE(log.flags.empty()) << "setting the settled text is no change: buffer " << withBuffer;
        EXPECT_EQ(peers.flags, std::vector<int>{PropFlag_Second}) << "peers shown the typed text keep it";
        p.Commit();
        EXPECT_TRUE(log.flags.empty()) << "the typing's end recorded the typed text: buffer " << withBuffer;
        EXPECT_EQ(Change(p), "{\"Prev\": \"settled\",\"Current\": \"settled\"}");
    }
}
