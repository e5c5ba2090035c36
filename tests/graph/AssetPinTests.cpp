// Asset pins against the asset lists as the asset library hands them over: the "##assets"
// pick list (by filter, still images apart from videos), a pick in real Dear ImGui frames that
// moves the counters on as one undo step, the second asset list on read, the watch text, the
// removal of the referenced asset, and the Asset to Texture and Asset to Audio conversions.
#include "GraphTestKit.h"
#include "TypedPinTestKit.h"

#include "core/object/LiveEdits.h"

#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/ValuePins.h"
#include "ui/KeyboardState.h"

#include <functional>
#include <map>

namespace
{
// An asset as the graph sees one: an object with a name, a kind and a still-image mark.
class FakeAsset : public VXObject
{
public:
    FakeAsset(uint32_t id, std::string name, int32_t kind, bool still = false)
        : VXObject(id, VXType_LayerElement), name(std::move(name)), kind(kind), still(still)
    {
    }
    void WriteJson(JsonWriter&) override {}
    const char* GetName() override { return name.c_str(); }
    std::string name;
    int32_t kind;
    bool still;
};

class AssetPinTest : public TypedPinTest
{
protected:
    void SetUp() override
    {
        TypedPinTest::SetUp();
        AssetPinLinks& links = GetAssetPinLinks();
        links.repositoryAssets = [this] { return repository; };
        links.dispersedAssets = [this] { return dispersed; };
        links.isStillImage = [](VXObject* o) { return static_cast<FakeAsset*>(o)->still; };
        links.watchLines = [](VXObject* o) {
            return std::make_pair(std::string("/media/") + o->GetName(), std::string("1920 x 1080, 25 fps"));
        };
        GetAssetKindQuery() = [](VXObject* o) {
            auto* a = dynamic_cast<FakeAsset*>(o);
            return a ? a->kind : 0;
        };
        node = MakeNode();
    }
    void TearDown() override
    {
        GetAssetPinLinks() = AssetPinLinks{};
        GetAssetKindQuery() = nullptr;
        TypedPinTest::TearDown();
    }
    FakeAsset* Asset(const char* name, int32_t kind, bool still = false, bool inRepository = true)
    {
        FakeAsset* a = CreateObjectWithNewId<FakeAsset>(name, kind, still);
        (inRepository ? repository : dispersed).push_back(a);
        return a;
    }
    static std::vector<std::string> Labels(const SearchableList& list)
    {
        std::vector<std::string> labels;
        for (const SearchableListItem& i : list.items) labels.push_back(i.label);
        for (const SearchableListGroup& g : list.groups)
        {
            labels.push_back(g.name);
            for (const SearchableListItem& i : g.items) labels.push_back("  " + i.label);
        }
        return labels;
    }

    std::vector<VXObject*> repository, dispersed;
    TestNode* node = nullptr;
};

TEST_F(AssetPinTest, ThePickListFollowsTheFilter)
{
    Asset("Logo", 2, true);
    Asset("Intro", 2);
    Asset("Photo", 1);
    Asset("Music", 8);
    Asset("Model", 4);
    Asset("Elsewhere", 2, false, false);  // not in the scene root's asset list

    struct Row
    {
        int32_t filter;
        std::vector<std::string> labels;
    } rows[] = {
        {kAssetPinDefaultFilter, {"None", "Logo", "Intro", "Music", "Model"}},
        {2, {"None", "Images:", "  Logo", "Videos:", "  Intro"}},
        {10, {"None", "Logo", "Intro", "Music"}},
        {8, {"None", "Music"}},
    };
    // Plain items keep the asset list's order, without headers.
    for (const Row& r : rows)
    {
        VAssetInput pin("Asset", node, 0);
        pin.filter = r.filter;
        pin.RebuildPickList();
        EXPECT_EQ(Labels(pin.pickList), r.labels) << "filter " << r.filter;
        EXPECT_STREQ(pin.ComboId(), "##assets");
    }

    // Only still images: no "Videos:" header.
    repository.erase(repository.begin() + 1);
    VAssetInput stills("Asset", node, 0);
    stills.filter = 2;
    stills.RebuildPickList();
    EXPECT_EQ(Labels(stills.pickList), (std::vector<std::string>{"None", "Images:", "  Logo"}));
}

TEST_F(AssetPinTest, APickInTheComboIsOneUndoStepAndMovesTheCountersOn)
{
    Asset("Intro", 2);
    FakeAsset* music = Asset("Music", 8);
    auto pin = Make<VAssetInput>(PinDataType_Asset, node, 0);
    ASSERT_NE(pin, nullptr);
    WidgetPanel panel;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    io.KeyMap[ImGuiKey_DownArrow] = UiKey_Down;
    auto draw = [&] { pin->DrawValueWidget(nullptr, ImVec2(0, 0), 0); };
    panel.Idle(draw);
    panel.Click(draw, panel.Centre());
    panel.Idle(draw);
    ASSERT_FALSE(pin->pickList.items.empty()) << "pressing the box rebuilt the list";
    panel.Click(draw, panel.ComboRow(3));  // filter field, None, Intro, Music
    EXPECT_EQ(pin->reference.Value(), music);
    EXPECT_EQ(pin->version, 0);
    EXPECT_EQ(pin->changeCount, 1);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(undo->Undo());
    EXPECT_EQ(pin->reference.Value(), nullptr);
    EXPECT_EQ(pin->version, 1) << "the undo is a new asset to readers too";
    EXPECT_EQ(pin->changeCount, 2);

    // The asset already referenced: no undo step, the counters still move on.
    pin->Pick(music);
    const size_t entries = undo->History().size();
    pin->Pick(music);
    EXPECT_EQ(undo->History().size(), entries);
    EXPECT_EQ(pin->version, 3);
    for (int i = 0; i < 256; ++i) pin->Pick(music);
    EXPECT_EQ(pin->changeCount, 4) << "256 picks bring the counter round";
}

TEST_F(AssetPinTest, UndoRedoAndAPeersEditOfThePickMoveTheCountersOn)
{
    // A reader (the Asset to Texture conversion, a shader node behind it) notices a new asset
    // only by the counters: every way the reference changes moves them on.
    FakeAsset* intro = Asset("Intro", 2);
    FakeAsset* outro = Asset("Outro", 2);
    std::map<VXObject*, NodeTextureRef> textures{{intro, NodeTexture::Wrap(0, 1, 1, 0)},
                                                 {outro, NodeTexture::Wrap(0, 2, 2, 0)}};
    GetAssetPinLinks().assetTexture = [&](VXObject* o) { return textures[o]; };
    auto pin = Make<VAssetInput>(PinDataType_Asset, node, 0);
    ASSERT_NE(pin, nullptr);
    VTextureOutput texture("Texture", node);
    pin->Pick(intro);
    pin->Pick(outro);
    ASSERT_TRUE(ConvertPinValue(pin.get(), &texture, PinConversion_AssetToTexture));
    const int32_t shown = texture.changeCounter;

    struct Step
    {
        const char* name;
        std::function<bool()> apply;
        FakeAsset* expected;
    } steps[] = {
        {"undo", [&] { return undo->Undo(); }, intro},
        {"redo", [&] { return undo->Redo(); }, outro},
        {"peer",
         [&] {
             return ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + std::to_string(node->VXId()) +
                                          ", \"PropId\": " + std::to_string(pin->reference.PropertyId) +
                                          ", \"Data\": {\"Prev\": " + std::to_string(outro->VXId()) +
                                          ", \"Current\": " + std::to_string(intro->VXId()) + "}}]}");
         },
         intro},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const int32_t version = pin->version, changeCount = pin->changeCount;
        ASSERT_TRUE(step.apply());
        EXPECT_EQ(pin->reference.Value(), step.expected);
        EXPECT_EQ(pin->version, NextChangeCounter(version));
        EXPECT_EQ(pin->changeCount, NextChangeCounter(changeCount));
    }
    ASSERT_TRUE(ConvertPinValue(pin.get(), &texture, PinConversion_AssetToTexture));
    EXPECT_EQ(texture.texture, textures[intro]);
    EXPECT_NE(texture.changeCounter, shown) << "the picture handed on carries a new counter";
}

TEST_F(AssetPinTest, ReadingLooksInTheAssetListThenTheOtherOne)
{
    FakeAsset* repo = Asset("Repo", 8);
    FakeAsset* loose = Asset("Loose", 2, false, false);
    loose->SetKey("ABCDEFGHIJKLMNOP");
    VAssetInput pin("Asset", node, 0);
    ReadDataText(pin, R"({"Parent": )" + std::to_string(loose->VXId()) + "}");
    EXPECT_EQ(pin.reference.Value(), loose) << "the second list answers when the first has no match";
    EXPECT_EQ(pin.kind, 2);
    EXPECT_EQ(pin.filter, 2);
    EXPECT_EQ(pin.version, 0);
    ReadDataText(pin, R"({"Parent": "ABCDEFGHIJKLMNOP", "Filter": 1278})");
    EXPECT_EQ(pin.reference.Value(), loose) << "by key";
    ReadDataText(pin, R"({"Parent": )" + std::to_string(repo->VXId()) + "}");
    EXPECT_EQ(pin.reference.Value(), repo);
    EXPECT_EQ(pin.kind, 8);
    // An object that is in neither list is no asset of the project.
    TestNode* other = MakeNode();
    ReadDataText(pin, R"({"Parent": )" + std::to_string(other->VXId()) + R"(, "Filter": 32})");
    EXPECT_EQ(pin.reference.Value(), repo) << "the previous reference stays";
    EXPECT_EQ(pin.filter, 32);
}

TEST_F(AssetPinTest, StoredDataGivesTheKindFilterAndReference)
{
    FakeAsset* clip = Asset("Clip", 2);
    FakeAsset* music = Asset("Music", 8);
    const std::string clipId = std::to_string(clip->VXId());
    const std::string missing = std::to_string(music->VXId() + 1000);
    struct Case
    {
        std::string data;
        FakeAsset* before;  // the reference the input holds when it reads
        int32_t kindBefore, filterBefore;
        FakeAsset* reference;
        int32_t kind, filter, version;
    } cases[] = {
        {"{\"Parent\": " + clipId + "}", nullptr, 0, kAssetPinDefaultFilter, clip, 2, 2, 0},
        {"{\"Filter\": 8}", music, 0, kAssetPinDefaultFilter, nullptr, 8, 8, -1},
        {"{\"Filter\": 8}", nullptr, 32, kAssetPinDefaultFilter, nullptr, 32, 8, -1},
        {"{\"Filter\": 1}", nullptr, 0, kAssetPinDefaultFilter, nullptr, 2, 1, -1},
        {"{\"Filter\": 2048}", nullptr, 0, kAssetPinDefaultFilter, nullptr, 0, 2048, -1},
        // A stored asset that is gone: the reference stays, the kind comes from the filter.
        {"{\"Parent\": " + missing + ", \"Filter\": 8}", music, 8, 2, music, 8, 8, -1},
        {"{\"Parent\": " + missing + "}", music, 8, 2, music, 0, 2, -1},
        {"{\"Parent\": \"short\"}", music, 8, 8, nullptr, 8, 8, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        VAssetInput pin("Asset", node, 0);
        pin.reference.SetSilently(c.before);
        pin.kind = c.kindBefore;
        pin.filter = c.filterBefore;
        ReadDataText(pin, c.data);
        EXPECT_EQ(pin.reference.Value(), c.reference);
        EXPECT_EQ(pin.kind, c.kind);
        EXPECT_EQ(pin.filter, c.filter);
        EXPECT_EQ(pin.version, c.version);
    }

    // An output stored with the image kind carries video-kind assets, as every picture is one.
    for (auto [stored, kind] : {std::pair<int32_t, int32_t>{1, 2}, {8, 8}})
    {
        VAssetOutput out("Asset", node);
        ReadDataText(out, "{\"Kind\": " + std::to_string(stored) + "}");
        EXPECT_EQ(out.kind, kind) << stored;
    }
}

TEST_F(AssetPinTest, WatchTextGetInputObjectAndRemoval)
{
    FakeAsset* intro = Asset("Intro", 2);
    VAssetOutput out("Asset", node);
    EXPECT_EQ(out.WatchText(), "File: None");
    out.object = intro;
    EXPECT_EQ(out.WatchText(), "File: /media/Intro\n1920 x 1080, 25 fps");

    auto in = Make<VAssetInput>(PinDataType_Asset, node, 1);
    in->reference.SetSilently(intro);
    EXPECT_EQ(GetInputObject(in.get()), intro);
    VXFloatOutput number("n", node);
    in->Connect(&number);
    EXPECT_EQ(GetInputObject(in.get()), nullptr) << "a wire from another type delivers nothing";
    in->Disconnect(&number);
    VAssetOutput carrier("Asset", node);
    in->Connect(&carrier);
    EXPECT_EQ(GetInputObject(in.get()), nullptr);
    carrier.object = intro;
    EXPECT_EQ(GetInputObject(in.get()), intro);
    in->Disconnect(&carrier);

    // The asset library announces removals with its own pointer type.
    GetAssetPinLinks().announcedAsset = [](const RemovalPayload& p) -> VXObject* {
        const auto* a = std::any_cast<FakeAsset*>(&p);
        return a ? *a : nullptr;
    };
    undo->BeginTransaction("Delete");
    EXPECT_TRUE(in->OnObjectRemoved(RemovalPayload(intro)));
    EXPECT_TRUE(out.OnObjectRemoved(RemovalPayload(intro)));
    undo->EndTransaction(true);
    EXPECT_EQ(in->reference.Value(), nullptr);
    EXPECT_EQ(out.object, nullptr);
    EXPECT_FALSE(in->OnObjectRemoved(RemovalPayload(intro)));
    EXPECT_TRUE(undo->Undo());
    EXPECT_EQ(in->reference.Value(), intro) << "the removal's clearing is undone with it";
}

TEST_F(AssetPinTest, AssetToTextureAndToAudio)
{
    FakeAsset* intro = Asset("Intro", 2);
    FakeAsset* music = Asset("Music", 8);
    std::map<VXObject*, NodeTextureRef> textures{{intro, NodeTexture::Wrap(0, 1, 1, 0)}};
    auto sound = std::make_shared<AudioSampleBuffer>();
    GetAssetPinLinks().assetTexture = [&](VXObject* o) { return textures[o]; };
    GetAssetPinLinks().assetAudio = [&](VXObject* o) { return o == music ? sound : nullptr; };
    ASSERT_TRUE(IsPinConversionCarriedOut(PinConversion_AssetToTexture));

    VAssetInput in("Asset", node, 0);
    VTextureOutput texture("Texture", node);
    in.Pick(intro);  // version 0
    EXPECT_TRUE(ConvertPinValue(&in, &texture, PinConversion_AssetToTexture));
    EXPECT_EQ(texture.texture, textures[intro]);
    EXPECT_EQ(texture.changeCounter, 0) << "the texture carries the input's version";
    EXPECT_TRUE(ConvertPinValue(&in, &texture, PinConversion_AssetToTexture));
    EXPECT_EQ(texture.changeCounter, 0) << "the same texture at the same version is not handed on again";
    in.Pick(music);
    EXPECT_FALSE(ConvertPinValue(&in, &texture, PinConversion_AssetToTexture)) << "no video asset";
    EXPECT_EQ(texture.texture, nullptr);
    EXPECT_EQ(texture.changeCounter, 1);

    VAudioBufferOutput audio("Audio", node);
    EXPECT_FALSE(ConvertPinValue(&in, &audio, PinConversion_AssetToAudio)) << "the input is not for audio";
    in.kind = 8;
    EXPECT_TRUE(ConvertPinValue(&in, &audio, PinConversion_AssetToAudio));
    EXPECT_EQ(audio.buffer, sound);
    in.Pick(intro);
    EXPECT_TRUE(ConvertPinValue(&in, &audio, PinConversion_AssetToAudio));
    EXPECT_EQ(audio.buffer, nullptr) << "a video asset clears the buffer";
}
}  // namespace
