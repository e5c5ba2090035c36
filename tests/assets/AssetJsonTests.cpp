#include "AssetTestMedia.h"

#include "assets/AssetFactory.h"
#include "assets/AssetHooks.h"
#include "assets/PresenceAssets.h"
#include "assets/VAudioAsset.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXItemCollection.h"
#include "core/object/UndoController.h"
#include "core/util/Logger.h"
#include "core/util/MachineSelection.h"
#include "core/util/TextConversion.h"
#include "library/AssetUpkeepTestKit.h"
#include "support/TestFolders.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

using assettest::AssetTest;

namespace
{
std::string WriteAsset(VAsset& asset)
{
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    WriteObjectIdentity(asset, w);
    asset.WriteJson(w);
    w.EndObject();
    return out;
}

VAsset* ReadAsset(const std::string& text, uint32_t id = 0)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text;
    if (id == 0)
    {
        unsigned stored = 0;
        if (doc.HasMember("VXId")) stored = doc["VXId"].GetUint();
        id = stored ? stored : 7000;
    }
    return CreateAssetFromJson(id, doc);
}

// A stored custom-rate image sequence of the test media's pictures with the rate num/den,
// read as a project file would give it.
VXGraphicsAsset* ReadStoredSequence(uint32_t id, int num, int den)
{
    const std::string path = PathToUtf8(assettest::GetMedia().sequence);
    const std::string text = R"({"VXId":)" + std::to_string(id) + R"(,"Type":2,"Path":")" + path +
                             R"(","Data":{"Mode":3,"Format":"seq_%04d.png","Num":)" + std::to_string(num) +
                             R"(,"Den":)" + std::to_string(den) + R"(,"Custom":true}})";
    return dynamic_cast<VXGraphicsAsset*>(ReadAsset(text));
}
}

TEST_F(AssetTest, EveryKindRoundTrips)
{
    const char* names[] = {"a.mov", "b.png", "c.wav", "d.obj", "e.dfxdll", "f.uproject", "g.tox", "h.lua"};
    const std::type_info* classes[] = {&typeid(VXGraphicsAsset), &typeid(VXGraphicsAsset), &typeid(VAudioAsset),
                                       &typeid(VBatchAsset),     &typeid(VNotchAsset),     &typeid(VUEAsset),
                                       &typeid(VXTOXAsset),      &typeid(VXGraphicsAsset)};
    for (size_t i = 0; i < std::size(names); ++i)
    {
        vxtest::WriteFile(temp / names[i], "x");
        VAsset* asset = CreateAssetForFile(temp / names[i]);
        ASSERT_NE(asset, nullptr) << names[i];
        asset->DMXIndex.SetSilently(-1);
        asset->AutoWorkMode.SetSilently(1);
        const std::string text = WriteAsset(*asset);
        ReleaseAllObjects();
        VAsset* read = ReadAsset(text);
        ASSERT_NE(read, nullptr) << text;
        EXPECT_EQ(typeid(*read), *classes[i]) << names[i];
        EXPECT_EQ(WriteAsset(*read), text) << names[i];
        ReleaseAllObjects();
    }
}

TEST_F(AssetTest, ModelDataAndAnInfiniteSize)
{
    vxtest::WriteFile(temp / "m.obj", "x");
    auto* model = static_cast<VBatchAsset*>(CreateAssetForFile(temp / "m.obj"));
    model->Size = std::numeric_limits<float>::infinity();
    model->Rotation[0] = 0.5f;
    const std::string text = WriteAsset(*model);
    EXPECT_NE(text.find("\"Size\": 1.0,"), std::string::npos) << text;
    ReleaseAllObjects();
    auto* read = dynamic_cast<VBatchAsset*>(ReadAsset(text));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Size, 1.0f);
    EXPECT_EQ(read->Rotation[0], 0.5f);
    EXPECT_EQ(read->Rotation[3], 1.0f);
}

// A stored rotation is four numbers a float can hold; one beyond that range (a hand-edited file,
// a peer's payload) keeps the value it had, as an infinity would turn every vertex of the model
// into no number and be saved back as 1.
TEST_F(AssetTest, ModelRotationTakesOnlyNumbersAFloatHolds)
{
    vxtest::WriteFile(temp / "r.obj", "x");
    auto* model = static_cast<VBatchAsset*>(CreateAssetForFile(temp / "r.obj"));
    rapidjson::Document data;
    data.Parse(R"({"Size": 2.5, "Rotation": [1e39, 0.25, "x", -1e300]})");
    ASSERT_FALSE(data.HasParseError());
    model->ReadDataJson(data);
    EXPECT_EQ(model->Size, 2.5f);
    EXPECT_EQ(model->Rotation[0], 0.0f);
    EXPECT_EQ(model->Rotation[1], 0.25f);
    EXPECT_EQ(model->Rotation[2], 0.0f);
    EXPECT_EQ(model->Rotation[3], 1.0f);
}

TEST_F(AssetTest, SequenceDataRoundTrips)
{
    const auto& media = assettest::GetMedia();
    auto* seq = CreateObject<VXGraphicsAsset>(10, media.sequence, 25, 1);
    EXPECT_FALSE(seq->Custom.Value());
    const std::string text = WriteAsset(*seq);
    ReleaseAllObjects();
    auto* read = dynamic_cast<VXGraphicsAsset*>(ReadAsset(text));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsImageSequence());
    EXPECT_EQ(read->GetSequenceFormat(), "seq_%04d.png");
    EXPECT_EQ(read->GetSequenceFrameRate(), std::make_pair(25, 1));
    EXPECT_EQ(WriteAsset(*read), text);
}

TEST_F(AssetTest, OlderKeysAreUpgraded)
{
    VAsset* a = ReadAsset(R"({"VXId":20,"Path":"","VPaths":["","/m/x_v1.mov","/m/x_v2_prx2.mov"],
                             "AutoWorkOn":true,"AutoWorkMode":1,"LocalRepo":1,"Repo":false,"Data":{"Sequence":true}})");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Type, AssetKind_Video);
    EXPECT_EQ(a->AutoWorkMode.Value(), 0);
    EXPECT_TRUE(a->Repo);
    ASSERT_EQ(a->Versions.Size(), 3u);
    EXPECT_EQ(a->Versions.Items()[1]->Version.Value(), "v1");
    EXPECT_EQ(a->Versions.Items()[2]->ProxyList.Items()[0]->Scale.Value(), 2);
    EXPECT_TRUE(static_cast<VXGraphicsAsset*>(a)->IsImageSequence());

    VAsset* b = ReadAsset(R"({"VXId":30,"Path":"/m/only.wav"})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Type, AssetKind_Audio);
    EXPECT_EQ(b->AutoWorkMode.Value(), 1);
    ASSERT_EQ(b->Versions.Size(), 1u);
    EXPECT_EQ(b->Versions.Items()[0]->Path.Value(), "/m/only.wav");
}

// A record without "Name" (a file edited by hand) is named after its current file, as an asset
// made from the file is, so that lists and the layers made from it show a name. A stored name,
// even an empty one, is kept.
TEST_F(AssetTest, ARecordWithoutANameIsNamedAfterItsFile)
{
    struct Case
    {
        const char* record;
        const char* name;
    };
    const Case cases[] = {
        {R"({"VXId":60,"Path":"/m/only.wav"})", "only"},
        {R"({"VXId":61,"Path":"","VPaths":["/m/x_v1.mov","/m/y_v2_prx2.mov"],"VIndex":1})", "y"},
        {R"({"VXId":62,"Name":7,"Type":2,"Path":"/m/intro.mov"})", "intro"},
        {R"({"VXId":63,"Name":"Opening","Path":"/m/intro.mov"})", "Opening"},
        {R"({"VXId":64,"Name":"","Path":"/m/intro.mov"})", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.record);
        VAsset* asset = ReadAsset(c.record);
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(asset->Name.Text(), c.name);
    }
}

TEST_F(AssetTest, TypesDecideTheClass)
{
    EXPECT_NE(dynamic_cast<VXGraphicsAsset*>(ReadAsset(R"({"VXId":40,"Type":16,"Path":"/m/a.bin"})")), nullptr);
    EXPECT_NE(dynamic_cast<VXGraphicsAsset*>(ReadAsset(R"({"VXId":41,"Type":128,"Path":"/m/a.bin"})")), nullptr);
    EXPECT_EQ(ReadAsset(R"({"VXId":42,"Type":256,"Path":"/m/a.mov"})"), nullptr);
    EXPECT_EQ(ReadAsset(R"({"VXId":43,"Type":2})"), nullptr);
    EXPECT_EQ(ReadAsset(R"({"VXId":44,"Path":""})"), nullptr);
}

TEST_F(AssetTest, DmxIndexTakenByAVideoIsRefused)
{
    VAsset* v1 = ReadAsset(R"({"VXId":50,"Type":2,"Path":"/m/a.mov","DMXIndex":5})");
    VAsset* v2 = ReadAsset(R"({"VXId":51,"Type":2,"Path":"/m/b.mov","DMXIndex":5})");
    EXPECT_EQ(v1->DMXIndex.Value(), 5);
    EXPECT_EQ(v2->DMXIndex.Value(), -1);
    // Images are graphics assets too and become kind 2.
    VAsset* i1 = ReadAsset(R"({"VXId":52,"Type":1,"Path":"/m/c.png","DMXIndex":5})");
    EXPECT_EQ(i1->DMXIndex.Value(), -1);
    VAsset* i2 = ReadAsset(R"({"VXId":55,"Type":1,"Path":"/m/e.png","DMXIndex":7})");
    VAsset* i3 = ReadAsset(R"({"VXId":56,"Type":1,"Path":"/m/f.png","DMXIndex":7})");
    EXPECT_EQ(i2->DMXIndex.Value(), 7);
    EXPECT_EQ(i3->DMXIndex.Value(), -1) << "a still image is a picture asset like a video";
    VAsset* s1 = ReadAsset(R"({"VXId":53,"Type":8,"Path":"/m/c.wav","DMXIndex":6})");
    VAsset* s2 = ReadAsset(R"({"VXId":54,"Type":8,"Path":"/m/d.wav","DMXIndex":6})");
    EXPECT_EQ(s1->DMXIndex.Value(), 6);
    EXPECT_EQ(s2->DMXIndex.Value(), 6);
}

// The stored machine lists: "WorkOn" keeps, as written, the names of machines the list knows
// and drops the others; the older "RunOn" finds a machine by its name or its display name and
// keeps its machine name. What is kept is written back.
TEST_F(AssetTest, StoredMachineListsKeepTheMachinesTheClusterKnows)
{
    class Shown : public upkeeptest::TestMachine
    {
    public:
        using upkeeptest::TestMachine::TestMachine;
        std::string Name() const override { return "Left wall"; }
    };
    upkeeptest::TestMachine local{"primary", MachineRole_Primary, "", "10.0.0.1"};
    Shown left{"render-1", MachineRole_Secondary, "primary", "10.0.0.2"};
    MachineEntryList() = {&local, &left};
    struct Clear
    {
        ~Clear() { MachineEntryList().clear(); }
    } clear;
    const struct
    {
        const char* record;
        std::vector<std::string> workOn;
    } cases[] = {
        {R"({"VXId":70,"Path":"/m/a.mov","WorkOn":["render-1","render-9","primary"]})", {"render-1", "primary"}},
        {R"({"VXId":71,"Path":"/m/a.mov","WorkOn":["Left wall", 7]})", {}},
        {R"({"VXId":72,"Path":"/m/a.mov","RunOn":["Left wall","render-9"]})", {"render-1"}},
        {R"({"VXId":73,"Path":"/m/a.mov","RunOn":["primary"],"WorkOn":["render-1"]})", {"primary", "render-1"}},
        {R"({"VXId":74,"Path":"/m/a.mov","WorkOn":"render-1"})", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record);
        VAsset* asset = ReadAsset(c.record);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->WorkOn.Items(), c.workOn);
        const std::string written = WriteAsset(*asset);
        ReleaseAllObjects();
        VAsset* again = ReadAsset(written);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->WorkOn.Items(), c.workOn);
        ReleaseAllObjects();
    }
}

TEST_F(AssetTest, RepositoryAssetWritesOnlyTheFileName)
{
    vxtest::WriteFile(temp / "r.mov", "x");
    VAsset* asset = CreateAssetForFile(temp / "r.mov");
    asset->Repo = true;
    EXPECT_NE(WriteAsset(*asset).find("\"Path\": \"r.mov\""), std::string::npos);
}

// While a project loads (undo history suspended), each reference is logged and flushed to the
// log file at once, so a load that dies leaves the asset it was reading in the file.
TEST_F(AssetTest, ProjectLoadLogsTheReference)
{
    vxtest::ScopedAppFolders folders;
    UndoController undo;
    SetUndoController(&undo);
    undo.SetHistorySuspended(true);
    {
        Logger logger;
        SetLogger(&logger);
        EXPECT_NE(ReadAsset(R"({"VXId":60,"Path":"/m/a.mov"})"), nullptr);
        EXPECT_EQ(ReadAsset(R"({"VXId":61,"Path":"/m/a.txt"})"), nullptr);
        std::string text;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folders.DataDir() / "logs", ec))
            if (entry.path().extension() == ".log" && entry.path().filename() != "Console.log")
                text += vxtest::ReadFile(entry.path());
        EXPECT_NE(text.find("Creating reference for \"a.mov\""), std::string::npos) << text;
        EXPECT_NE(text.find("Creating reference for \"a.txt\""), std::string::npos);
        EXPECT_NE(text.find("Failed to create reference"), std::string::npos);
        SetLogger(nullptr);
    }
    SetUndoController(nullptr);
}

// A stored image sequence whose frame rate is not a positive fraction (the editor allows only
// 1 ... 32767; an edited or damaged file can hold anything) has no timing: no length for the
// layers it is dropped on or played by, where a division by it would give an endless or
// negative one.
TEST_F(AssetTest, AStoredSequenceWithoutAPositiveRateHasNoLength)
{
    const struct
    {
        int num, den;
    } cases[] = {{0, 1}, {25, 0}, {0, 0}, {-25, 1}, {25, -1}};
    uint32_t id = 900;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        auto* seq = ReadStoredSequence(id++, c.num, c.den);
        ASSERT_NE(seq, nullptr);
        ASSERT_TRUE(seq->IsImageSequence());
        // The stored values stay for the editor to show and mend.
        EXPECT_EQ(seq->GetSequenceFrameRate(), std::make_pair(c.num, c.den));
        EXPECT_EQ(seq->info.duration, 0.0f);
        EXPECT_EQ(seq->info.frameRate, 0.0f);
        EXPECT_EQ(seq->info.durationText, "Unknown");
        // Probed: the pictures are known, the length is not.
        seq->Load(3);
        ASSERT_TRUE(assettest::PollUntil([&] { seq->PollLoad(); }, [&] { return seq->state != AssetState_Loading; }));
        EXPECT_EQ(seq->state, AssetState_Loaded);
        EXPECT_EQ(seq->info.width, 32);
        EXPECT_EQ(seq->GetDuration(), -1.0f);
    }
}

// A stored sequence rate beyond what the rate fields can set (above 32767/1 or below 1/32767)
// is brought to that end, as the project's own rate is; a fraction within them keeps its parts
// even when one of them is above 32767 (60000/1001 is 59.94 frames a second).
TEST_F(AssetTest, AStoredSequenceRateIsHeldWithinTheFieldsRange)
{
    const struct
    {
        int num, den;
        int heldNum, heldDen;
    } cases[] = {
        {2147483647, 1, 32767, 1},
        {1, 2147483647, 1, 32767},
        {60000, 1001, 60000, 1001},
        {25, 1, 25, 1},
    };
    uint32_t id = 950;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        auto* seq = ReadStoredSequence(id++, c.num, c.den);
        ASSERT_NE(seq, nullptr);
        EXPECT_EQ(seq->GetSequenceFrameRate(), std::make_pair(c.heldNum, c.heldDen));
        EXPECT_FLOAT_EQ(seq->info.frameRate, static_cast<float>(c.heldNum) / static_cast<float>(c.heldDen));
    }
}

// The repository flag of older files: "Repository" decides when present (only true sets it),
// else "LocalRepo" (only 1 sets it), else "Repo" as it stands.
TEST_F(AssetTest, TheOlderRepositoryKeysTakePrecedenceInTheirOrder)
{
    const struct
    {
        const char* keys;
        bool repo;
    } cases[] = {
        {R"("Repository":true,"LocalRepo":0,"Repo":false)", true},
        {R"("Repository":false,"LocalRepo":1,"Repo":true)", false},
        {R"("LocalRepo":1,"Repo":false)", true},
        {R"("LocalRepo":2,"Repo":true)", false},
        {R"("Repo":true)", true},
        {R"("Repo":false)", false},
        {R"("Name":"none")", false},
    };
    uint32_t id = 980;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keys);
        VAsset* asset = ReadAsset(R"({"VXId":)" + std::to_string(id++) + R"(,"Path":"/m/a.mov",)" + c.keys + "}");
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->Repo, c.repo);
    }
}

// The members a stored asset record holds, in the order readers of older and newer files
// expect them; "Parent" names the asset's collection only while it has one. A name longer than
// the 127 characters the asset keeps is cut when it is read.
TEST_F(AssetTest, AWrittenRecordHoldsItsMembersInOrderAndNamesItsCollectionOnlyWhenItHasOne)
{
    vxtest::WriteFile(temp / "p.mov", "x");
    auto* collection = CreateObject<VXAssetCollection>(8100);
    for (const bool inCollection : {false, true})
    {
        SCOPED_TRACE(inCollection ? "in a collection" : "loose");
        VAsset* asset = CreateAssetForFile(temp / "p.mov");
        ASSERT_NE(asset, nullptr);
        asset->Parent.SetSilently(inCollection ? collection : nullptr);
        rapidjson::Document doc;
        doc.Parse(WriteAsset(*asset).c_str());
        ASSERT_FALSE(doc.HasParseError());
        std::vector<std::string> keys;
        for (const auto& m : doc.GetObject()) keys.emplace_back(m.name.GetString());
        std::vector<std::string> expected = {"VXId", "VXType", "Name", "Type", "Repo", "Path", "DMXIndex"};
        if (inCollection) expected.push_back("Parent");
        for (const char* k : {"WorkOn", "AutoWorkMode", "Versions", "VIndex", "Data"}) expected.emplace_back(k);
        EXPECT_EQ(keys, expected);
        if (inCollection)
        {
            ASSERT_TRUE(doc["Parent"].IsUint());
            EXPECT_EQ(doc["Parent"].GetUint(), collection->VXId());
        }
        ASSERT_TRUE(doc["Versions"].IsArray());
        ASSERT_EQ(doc["Versions"].Size(), 1u);
        EXPECT_EQ(doc["Versions"][0]["VXType"].GetInt(), 46);
        asset->Parent.SetSilently(nullptr);
        RemoveObject(asset);
    }

    const std::string longName(200, 'n');
    VAsset* named = ReadAsset(R"({"VXId":8200,"Name":")" + longName + R"(","Path":"/m/long.mov"})");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(std::string(named->Name.Text()), longName.substr(0, 127));
}
