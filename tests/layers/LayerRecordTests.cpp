// The layer's record: its members in order with the node program under "Setup", a record read
// back into a new layer, and the keys of older projects.
#include "layers/LayerTestKit.h"

#include "core/util/MachineSelection.h"

#include <cfloat>
#include <cmath>
#include <rapidjson/document.h>

using namespace layertest;

namespace
{
// A machine whose machine name and node name differ, so that a lookup by one can be told from a
// lookup by the other. Its address is neither of the two, so a name that was turned into an
// address shows in the result.
class NamedMachine : public MachineEntry
{
public:
    NamedMachine(std::string machineName, std::string nodeName) : mMachineName(std::move(machineName)), mName(std::move(nodeName)) {}
    int32_t NodeRole() const override { return MachineRole_Primary; }
    const std::string& MachineName() const override { return mMachineName; }
    std::string GroupName() const override { return mMachineName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    std::string mMachineName, mName, mAddress = "127.0.0.1";
};

// Runs each test against a machine list holding machineA alone. The list keeps a plain pointer to
// that member, so TearDown has to put the former list back before the fixture is destroyed.
class LayerRecordTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        saved = MachineEntryList();
        MachineEntryList() = {&machineA};
        timeline = MakeTimeline();
    }
    void TearDown() override
    {
        MachineEntryList() = saved;
        LayerTest::TearDown();
    }
    // WriteJson adds members to an object that is already open, so the braces are written here.
    // Tests compare the returned text whole, which makes key order and number format part of what
    // they check.
    static std::string Record(VLayer& layer, JsonWriter::Style style = JsonWriter::UndoStyle())
    {
        std::string out;
        JsonWriter w(out, style);
        w.StartObject();
        layer.WriteJson(w);
        w.EndObject();
        return out;
    }
    // The layer starts with no timeline, at 0 and with duration 0, so a timeline, start or
    // duration other than these can only have come from the record. A parse error is reported, yet
    // the read goes on. The id must not belong to a layer that still exists.
    VLayer* Read(const std::string& json, uint32_t id)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError()) << json;
        VLayer* layer = MakeLayer(nullptr, 0.0f, 0.0f, id);
        layer->ReadJson(doc);
        return layer;
    }

    NamedMachine machineA{"A", "Node of A"};
    std::vector<MachineEntry*> saved;
    TestTimeline* timeline = nullptr;
};
} // namespace

TEST_F(LayerRecordTest, ALayerIsWrittenInItsMemberOrderAndReadBackTheSame)
{
    VLayer* layer = MakeLayer(timeline, 4.0f, 12.5f, 100, 2.0f);
    layer->Notes.SetText("Cue 12");
    layer->Locked.SetSilently(true);
    layer->MasterFade.SetSilently(0.75f);
    layer->MasterVol.SetSilently(0.5f);
    layer->EditColor.SetSilently(glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    layer->CFadeMode.SetSilently(LayerCrossfade_FadeHold);
    layer->CrossingFade.SetSilently(1.5f);
    layer->WorkOn.AppendSilently("A");
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    layer->Muted.SetSilently(true);
    const std::string text = Record(*layer);

    rapidjson::Document doc;
    doc.Parse(text.c_str());
    std::vector<std::string> keys;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) keys.emplace_back(it->name.GetString());
    // The keys are compared as a sequence, so a key that moved fails just like one that is missing
    // or new. A member added to the record needs its place in this list.
    EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Notes", "Timeline", "Pos", "Size", "Locked", "Disabled",
                                              "UseTLFades", "MasterFade", "MasterVol", "EditColor", "CFadeMode",
                                              "CrossingFade", "WorkOn", "AutoWorkMode", "Curves.PanWithLayer", "Muted",
                                              "Setup"}));
    EXPECT_EQ(doc["Timeline"].GetUint(), 900u);
    // "Size" is the bare duration, not an array like "Pos". RapidJSON calls a number a double only
    // when its text has a fraction or an exponent, or is too large for its integer types, so 12.5
    // written as 12 would fail here.
    EXPECT_TRUE(doc["Size"].IsDouble());
    EXPECT_TRUE(doc["MasterFade"].IsDouble());

    // The first layer has to go before its copy is made, because both use id 100.
    RemoveObject(layer);
    layers.clear();
    VLayer* back = Read(text, 100);
    // Read gives the layer no timeline, so this link can only come from looking up the stored id
    // 900.
    EXPECT_EQ(back->OwningTimeline(), static_cast<LayerTimeline*>(timeline));
    EXPECT_EQ(Record(*back), text);
}

// A colour or fade whose float does not come back from its eight written places as itself is
// written as the text its read-back writes again: a second save is the same text.
TEST_F(LayerRecordTest, FloatsFinerThanTheWrittenPlacesSettleAtTheFirstSave)
{
    // Floats near 0.0058 lie about 4.7e-10 apart, so one step in the eighth decimal place spans
    // some twenty of them. The next float up therefore cannot be told from its neighbours in the
    // written text.
    const float fine = std::nextafter(0.00581167f, 1.0f);
    VLayer* layer = MakeLayer(timeline, 4.0f, 12.5f, 101, 2.0f);
    layer->EditColor.SetSilently(glm::vec4(fine, std::nextafter(0.16210596f, 1.0f), 0.5f, 1.0f));
    layer->MasterFade.SetSilently(std::nextafter(0.13833217f, 1.0f));
    // Texts are compared, not floats: the value itself may shift on the first read, but what is
    // written after that must not.
    const std::string first = Record(*layer);
    RemoveObject(layer);
    layers.clear();
    VLayer* back = Read(first, 101);
    EXPECT_EQ(Record(*back), first);
}

TEST_F(LayerRecordTest, TheStoredProgramTravelsUnderSetup)
{
    const std::string fixture = ReadTextFile(DataPath("Setup.json"));
    rapidjson::Document setup;
    setup.Parse(fixture.c_str());
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, 100);
    layer->ReadSetupJson(setup["Setup"], layer);
    const std::string text = Record(*layer, JsonWriter::PrettyStyle());
    RemoveObject(layer);
    layers.clear();

    VLayer* back = Read(text, 100);
    // The counts belong to the program in Setup.json and change with it. They are needed beside
    // the text comparison, since a node dropped by the very first read would be absent from both
    // texts and leave them equal.
    EXPECT_EQ(back->nodes.size(), 7u);
    EXPECT_EQ(back->connections.size(), 6u);
    EXPECT_EQ(Record(*back, JsonWriter::PrettyStyle()), text);
}

TEST_F(LayerRecordTest, OlderAndNewerKeysAreReadByTheirRules)
{
    // Which key wins differs by pair. "Disabled" beats the inverted "Enabled", while the older
    // "CrossFadeMode" beats "CFadeMode" and "AutoWorkOn" beats "AutoWorkMode". "CrossFadeMode" is
    // stored one lower than today's value, so 2 becomes 3 (FadeHold) and -5 becomes -4, but 0
    // stays Inherit. A row without a work mode key expects Manual.
    struct Case
    {
        const char* json;
        bool disabled;
        int32_t crossfade;
        int32_t workMode;
    };
    const Case cases[] = {
        {R"({"Enabled": false})", true, LayerCrossfade_Inherit, AutoWorkMode_Manual},
        {R"({"Enabled": false, "Disabled": false})", false, LayerCrossfade_Inherit, AutoWorkMode_Manual},
        {R"({"Disabled": true})", true, LayerCrossfade_Inherit, AutoWorkMode_Manual},
        {R"({"CrossFadeMode": 0})", false, LayerCrossfade_Inherit, AutoWorkMode_Manual},
        {R"({"CrossFadeMode": 1})", false, LayerCrossfade_FadeDip, AutoWorkMode_Manual},
        {R"({"CrossFadeMode": 2, "CFadeMode": 1})", false, LayerCrossfade_FadeHold, AutoWorkMode_Manual},
        {R"({"CFadeMode": 1})", false, LayerCrossfade_None, AutoWorkMode_Manual},
        // The older key's shift stops at the largest mode a file can hold, as for sections.
        {R"({"CrossFadeMode": 2147483647})", false, 2147483647, AutoWorkMode_Manual},
        {R"({"CrossFadeMode": -5})", false, -4, AutoWorkMode_Manual},
        {R"({"AutoWorkOn": true})", false, LayerCrossfade_Inherit, AutoWorkMode_Automatic},
        {R"({"AutoWorkOn": false, "AutoWorkMode": 0})", false, LayerCrossfade_Inherit, AutoWorkMode_Manual},
        {R"({"AutoWorkMode": 0})", false, LayerCrossfade_Inherit, AutoWorkMode_Automatic},
    };
    // The layers of earlier rows still exist, so each row takes a fresh id.
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        VLayer* layer = Read(c.json, id++);
        EXPECT_EQ(layer->Disabled(), c.disabled) << c.json;
        EXPECT_EQ(layer->CFadeMode.current, c.crossfade) << c.json;
        EXPECT_EQ(layer->AutoWorkMode.current, c.workMode) << c.json;
    }
}

TEST_F(LayerRecordTest, ChosenMachinesAreKeptEvenWhenNoMachineHasTheirName)
{
    // "WorkOn" keeps every address; the older "RunOn" names machines by machine or node name and
    // can only turn known ones into their data addresses.
    EXPECT_EQ(Read(R"({"WorkOn": ["A", "X"]})", 100)->WorkOn.Items(), (std::vector<std::string>{"A", "X"}));
    // "Node of A" matches the node name and becomes that machine's address; "Y" matches nothing
    // and is dropped.
    EXPECT_EQ(Read(R"({"RunOn": ["Node of A", "Y"]})", 101)->WorkOn.Items(), (std::vector<std::string>{"127.0.0.1"}));
    // With both keys present the lists are joined, "RunOn" first. "A" under "RunOn" is translated
    // to the address, the same "A" under "WorkOn" stays as written, and 7 is skipped because it is
    // not a string.
    EXPECT_EQ(Read(R"({"RunOn": ["A"], "WorkOn": ["A", 7, "X"]})", 102)->WorkOn.Items(),
              (std::vector<std::string>{"127.0.0.1", "A", "X"}));
}

// The project version decides how "Color" is read: the 2020 version takes three numbers, the 2023
// one needs four, and alpha becomes 1 in either case, even where 0.2 is stored. "EditColor" wins
// over "Color", keeps its own alpha and needs four real numbers; one bad element discards the
// whole colour.
TEST_F(LayerRecordTest, ColoursOfOldAndNewProjectsAndShortArrays)
{
    // The hook captures this variable by reference, so a row's version takes effect only if it is
    // assigned before ReadJson runs.
    int64_t version = 202001010000;
    GetLayerHooks().loadedProjectVersion = [&] { return version; };
    struct Case
    {
        int64_t version;
        const char* json;
        // False means the layer keeps the colour it was made with; the row's colour is then not
        // looked at.
        bool changed;
        glm::vec4 colour;
    };
    const Case cases[] = {
        {202001010000, R"({"Color": [1, 0, 0]})", true, {1, 0, 0, 1}},
        {202001010000, R"({"Color": [1, 0, 0], "EditColor": [0, 1, 0, 0.5]})", true, {0, 1, 0, 0.5f}},
        {202001010000, R"({"Color": [1, 0]})", false, {}},
        {202301010000, R"({"Color": [1, 0, 0]})", false, {}},
        {202301010000, R"({"Color": [1, 0, 0, 0.2]})", true, {1, 0, 0, 1}},
        {-1, R"({"Color": [0, 0, 1, 1]})", true, {0, 0, 1, 1}},
        {-1, R"({"EditColor": [0, 0, 1]})", false, {}},
        {-1, R"({"EditColor": [0, "x", 1, 1]})", false, {}},
        {-1, R"({})", false, {}},
    };
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        version = c.version;
        VLayer* layer = MakeLayer(nullptr, 0.0f, 0.0f, id++);
        const glm::vec4 before = layer->EditColor.current;
        rapidjson::Document doc;
        doc.Parse(c.json);
        layer->ReadJson(doc);
        EXPECT_EQ(layer->EditColor.current, c.changed ? c.colour : before) << c.json << " " << c.version;
    }
}

TEST_F(LayerRecordTest, UnknownTimelinesShortPositionsLongNotesAndInfiniteTimes)
{
    // Bytes 518 and 519, counted from 0, hold the character. A limit of 519 bytes ends at byte
    // 518, in its middle, so the whole character is dropped and 518 bytes remain.
    std::string longNotes(600, 'n');
    longNotes.replace(518, 2, "\xC3\xA9");  // a two-byte character across the 519-byte limit
    VLayer* layer = Read(R"({"Timeline": 4242, "Pos": [3], "Size": 5, "Notes": ")" + longNotes + R"("})", 100);
    EXPECT_EQ(layer->OwningTimeline(), nullptr);
    // A "Pos" with a single number is ignored as a whole: the start stays 0 and does not become 3.
    EXPECT_EQ(layer->Start(), 0.0f);
    EXPECT_EQ(layer->Duration(), 5.0f);
    EXPECT_EQ(std::string(layer->Notes.Text()).size(), 518u);
    std::string longName(100, 'a');
    longName.replace(94, 3, "\xE2\x82\xAC");  // a three-byte character across the 95-byte limit
    EXPECT_EQ(std::string(Read(R"({"Name": ")" + longName + R"("})", 101)->Name.Text()), std::string(94, 'a'));

    // JSON cannot spell infinity or NaN, so the writer has to put a finite number in their place
    // or the record could not be parsed again. Here the crossfade time is written as 1 and the
    // fade as 0.
    layer->CrossingFade.SetSilently(INFINITY);
    layer->MasterFade.SetSilently(NAN);
    rapidjson::Document doc;
    const std::string text = Record(*layer);
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_EQ(doc["CrossingFade"].GetDouble(), 1.0);
    EXPECT_EQ(doc["MasterFade"].GetDouble(), 0.0);
    EXPECT_FALSE(doc.HasMember("Timeline"));
}

// A stored place outside what a timeline can show is brought into range, each number alone.
// Fades are fractions and the crossfade a time: a stored number outside what the panel lets an
// operator set (a hand-edited file) is brought to the nearest edge, so that the timeline's
// "%" readouts and the mix never see a fade of 1e30 or a negative transition.
TEST_F(LayerRecordTest, StoredFadesAndCrossfadeTimesOutsideTheirRangeAreBroughtIntoIt)
{
    const struct
    {
        const char* record;
        // The crossfade time has no upper bound below the largest float. 1e39 is beyond float
        // range, and the row expects FLT_MAX for it, not infinity.
        float fade, volume, crossing;
    } rows[] = {
        {R"({"MasterFade": 0.25, "MasterVol": 0.5, "CrossingFade": 3})", 0.25f, 0.5f, 3.0f},
        {R"({"MasterFade": 1e30, "MasterVol": 7, "CrossingFade": -2})", 1.0f, 1.0f, 0.0f},
        {R"({"MasterFade": -1e30, "MasterVol": -0.5, "CrossingFade": 1e39})", 0.0f, 0.0f, FLT_MAX},
    };
    uint32_t id = 400;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.record);
        VLayer* layer = Read(row.record, id++);
        EXPECT_EQ(layer->MasterFade.current, row.fade);
        EXPECT_EQ(layer->MasterVol.current, row.volume);
        EXPECT_EQ(layer->CrossingFade.current, row.crossing);
    }
}

// A crossfade time saved is the one read back, up to the largest the layer panel lets an
// operator set and the top of the project's default for new layers.
TEST_F(LayerRecordTest, ASavedCrossfadeTimeIsReadBackAsItself)
{
    // From 2.0e6 on, these times exceed the 1e6 at which a stored duration is cut off, so the two
    // must not share a limit. The comparison is exact: the text has to carry enough digits even
    // for FLT_MAX.
    const float times[] = {0.0f, 2.5f, 1.0e6f, 2.0e6f, 340282340.0f, 1.0e30f, FLT_MAX};
    uint32_t id = 500;
    for (float time : times)
    {
        SCOPED_TRACE(time);
        VLayer* saved = MakeLayer(nullptr, 0.0f, 10.0f, id++);
        saved->CrossingFade.SetSilently(time);
        // The saved layer still exists while its copy is read, so each time uses up two ids.
        VLayer* read = Read(Record(*saved), id++);
        EXPECT_EQ(read->CrossingFade.current, time);
    }
}

TEST_F(LayerRecordTest, StoredPlacesOutsideTheTimelineAreBroughtIntoRange)
{
    const struct
    {
        const char* record;
        // Start runs from -1e6 to 1e6, lane from 0 to 10000 and duration from 0 to 1e6. In the
        // second row 1e308 is a valid double but far too large for a float, and still has to end
        // at 1e6.
        float start, lane, duration;
    } rows[] = {
        {R"({"Pos": [12.5, 3], "Size": 40})", 12.5f, 3.0f, 40.0f},
        {R"({"Pos": [-2e6, -3], "Size": 1e308})", -1.0e6f, 0.0f, 1.0e6f},
        {R"({"Pos": [2e9, 20000], "Size": -5})", 1.0e6f, 10000.0f, 0.0f},
    };
    uint32_t id = 300;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.record);
        VLayer* layer = Read(row.record, id++);
        EXPECT_EQ(layer->Start(), row.start);
        EXPECT_EQ(layer->Position.current.y, row.lane);
        EXPECT_EQ(layer->Duration(), row.duration);
    }
}
