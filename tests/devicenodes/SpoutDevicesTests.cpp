// The Spout devices on the in-process Spout registry, in a real headless GL context: a Set
// texture picture goes out through the sender and comes back through a receiver chosen in the
// run-on list (family 2, read from the real names block), the receiver follows a size change
// one frame late, a sender sends each texture once, the identification card stands in for the
// stream, and without Spout the devices stay closed.
#include "DeviceNodeParts.h"
#include "DeviceSettingsFrames.h"
#include "texnodes/TextureTestKit.h"

#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/video/spout/SpoutDevices.h"
#include "graph/GraphLinks.h"
#include "graph/pins/StageReferencePins.h"
#include "texnodes/TextureBridgeNodes.h"
#include "platform/SharedMemory.h"
#include "platform/sdk/spout/SpoutRegistry.h"
#include "render/spout/SpoutSenderNameList.h"
#include "stage/SceneRoot.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <epoxy/gl.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

using namespace texturetest;

namespace
{
class SpoutFullLayer : public LayerState
{
public:
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
    float LayerFade() const override { return 1.0f; }
    float MasterFadeValue() const override { return 1.0f; }
};

class SpoutLayerSetTexture : public VSetTextureNode
{
public:
    SpoutLayerSetTexture(uint32_t id, const glm::vec2& position) : VSetTextureNode(id, position) {}
    LayerState* OwningLayer() override { return &layer; }
    SpoutFullLayer layer;
};

Picture SpoutSolid(int w, int h, Rgba c)
{
    return MakePicture(w, h, [c](int, int) { return c; });
}

class SpoutDevicesTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        // The names block is machine-wide: each test process reads and writes its own.
        vxspout::SetSpoutSenderNamesBlock("SpoutSenderNames-test-" + std::to_string(getpid()));
        vxspout::SetSpoutSenderInfoPrefix("SpoutSender-test-" + std::to_string(getpid()) + "-");
        registry = std::make_unique<vxspout::SpoutRegistry>();
        MachineEntryList().insert(MachineEntryList().begin(), &machine);
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        controller = std::make_unique<DeviceController>();
        SetDeviceController(controller.get());
        SetDeviceSources(&controller->sources);
        GetDeviceSourceScanners().spoutSenders = &ListSpoutSenders;
        StagePinLinks& links = GetStagePinLinks();
        links.deviceType = [](VDeviceNode* d) { return d ? d->DeviceType() : -1; };
        links.deviceIsSender = [](VDeviceNode* d) { return d && d->IsSender; };
        links.deviceSetFrame = [](VDeviceNode* d, NodeTextureRef frame) {
            if (d) d->SetFrame(std::move(frame));
        };
    }
    void TearDown() override
    {
        GetStagePinLinks() = {};
        GetDeviceSourceScanners() = DeviceSourceScanners();
        for (VDeviceNode* d : scene->DeviceNodeCollection.Items()) d->Disable();
        scene->DeviceNodeCollection.items.clear();
        SetDeviceSources(nullptr);
        SetDeviceController(nullptr);
        controller.reset();
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &machine), machines.end());
        TextureNodeTest::TearDown();
        SetSceneRoot(nullptr);
        scene.reset();
        registry.reset();
        vxspout::SetSpoutSenderNamesBlock("SpoutSenderNames");
        vxspout::SetSpoutSenderInfoPrefix("");
    }
    template <class T>
    T* Add()
    {
        auto* d = CreateObjectWithNewId<T>(glm::vec2(0.0f));
        scene->DeviceNodeCollection.items.push_back(d);
        return d;
    }
    static void Switch(VDeviceNode* d, bool on)
    {
        d->Running.SetSilently(on);
        d->EnabledState = on;
        d->RefreshStatus();
    }

    devicenodetest::TestMachine machine;
    std::unique_ptr<vxspout::SpoutRegistry> registry;
    vxtest::LogCapture log;
    std::unique_ptr<SceneRoot> scene;
    std::unique_ptr<DeviceController> controller;
};
}  // namespace

TEST_F(SpoutDevicesTest, APictureGoesOutThroughTheSenderAndBackThroughAReceiver)
{
    auto* sender = Add<SpoutSenderDeviceNode>();
    ASSERT_STREQ(sender->SenderName.Text(), "VozaveZpout0");
    Switch(sender, true);
    ASSERT_TRUE(sender->HasSender());
    EXPECT_EQ(registry->SenderNames(), std::vector<std::string>{"VozaveZpout0"});

    const Picture picture = TestPicture();
    auto* node = CreateObjectWithNewId<SpoutLayerSetTexture>(glm::vec2(0.0f));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, -1));
    auto* source = CreateObjectWithNewId<devicenodetest::DeviceSourceNode>(glm::vec2(0.0f));
    source->output->object = sender;
    Wire(source->output, node->inputs.front());
    Wire(Source(picture)->output, node->texturePin);
    Run(node);
    sender->Update(nullptr);
    EXPECT_EQ(registry->FrameOf("VozaveZpout0"), 1);
    ASSERT_TRUE(sender->GetTexture());
    // The sender lays the picture over opaque black: what it shares is opaque.
    const Picture shared = Apply(picture, [](Rgba c, int, int) { return Rgba{c[0], c[1], c[2], 1.0f}; });
    EXPECT_LT(MaxDifference(ReadBack(*sender->GetTexture()), shared), 1.5f / 255.0f);

    // The receiver finds the sender in its run-on list (read from the names block).
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    const std::vector<DeviceSource>* spout = controller->sources.GetFamilyList(DeviceFamily_Spout);
    ASSERT_NE(spout, nullptr);
    ASSERT_EQ(spout->size(), 1u);
    EXPECT_EQ(spout->front().Name, "VozaveZpout0");
    EXPECT_EQ(spout->front().Details, "32x18px (DirectX 11: RGBA)") << "the size and format the sender shares";
    receiver->WorkOn.AppendSilently("VozaveZpout0");
    Switch(receiver, true);
    ASSERT_TRUE(receiver->HasReceiver());
    EXPECT_EQ(receiver->SourceName(), "VozaveZpout0");

    // The first frame arrives in the first texture, 680 x 480; the next at the sender's size.
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->GetTexture());
    EXPECT_EQ(receiver->GetTexture()->GetWidth(), 680);
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->GetTexture());
    ASSERT_EQ(receiver->GetTexture()->GetWidth(), 32);
    ASSERT_EQ(receiver->GetTexture()->GetHeight(), 18);
    EXPECT_LT(MaxDifference(ReadBack(*receiver->GetTexture()), shared), 1.5f / 255.0f);

    // The sender's name goes with it: the receiver then receives nothing.
    Switch(sender, false);
    EXPECT_TRUE(registry->SenderNames().empty());
    receiver->Update(nullptr);
    EXPECT_FALSE(receiver->GetTexture());
}

// The source list takes the senders whose shared texture it can read, from their own blocks: a
// sender that has not shared a picture yet shows no size, and a name in the names block whose
// sender left no record (a program that ended without clearing its slot) is not offered.
TEST_F(SpoutDevicesTest, TheSourceListOffersTheSendersWhoseSharedTextureItReads)
{
    auto* sender = Add<SpoutSenderDeviceNode>();
    Switch(sender, true);
    ASSERT_TRUE(sender->HasSender());
    const size_t size = size_t(vxspout::kSpoutListedSenders) * size_t(vxspout::kSpoutNameSlotBytes);
    const auto names = vxplatform::SharedMemory::OpenOrCreate(vxspout::SpoutSenderNamesBlock(), size);
    ASSERT_TRUE(names);
    std::string block(size, '\0');
    const std::string ghost = "Ended program", real = sender->SenderName.Text();
    std::copy(ghost.begin(), ghost.end(), block.begin());
    std::copy(real.begin(), real.end(), block.begin() + vxspout::kSpoutNameSlotBytes);
    ASSERT_TRUE(names->WriteText(block));

    const auto listed = [&] {
        controller->sources.Refresh(DeviceFamily_Spout);
        return *controller->sources.GetFamilyList(DeviceFamily_Spout);
    };
    std::vector<DeviceSource> spout = listed();
    ASSERT_EQ(spout.size(), 1u);
    EXPECT_EQ(spout[0].Name, real);
    EXPECT_EQ(spout[0].Details, "0x0px (DirectX 11: RGBA)");
    SpoutSenderTexture none;
    EXPECT_FALSE(ReadSpoutSenderTexture(ghost, none)) << "the scan leaves no block behind for the ended program";

    // A picture shared: the source tells its size.
    auto* node = CreateObjectWithNewId<SpoutLayerSetTexture>(glm::vec2(0.0f));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, -1));
    auto* source = CreateObjectWithNewId<devicenodetest::DeviceSourceNode>(glm::vec2(0.0f));
    source->output->object = sender;
    Wire(source->output, node->inputs.front());
    Wire(Source(SpoutSolid(64, 40, {1.0f, 0.0f, 0.0f, 1.0f}))->output, node->texturePin);
    Run(node);
    sender->Update(nullptr);
    spout = listed();
    ASSERT_EQ(spout.size(), 1u);
    EXPECT_EQ(spout[0].Details, "64x40px (DirectX 11: RGBA)");

    // The sender gone, its record goes with it.
    Switch(sender, false);
    SpoutSenderTexture gone;
    EXPECT_FALSE(ReadSpoutSenderTexture(real, gone));
    EXPECT_TRUE(listed().empty());
}

TEST_F(SpoutDevicesTest, ASenderSendsEachTextureOnceAndKeepsTheLastFrame)
{
    auto* sender = Add<SpoutSenderDeviceNode>();
    Switch(sender, true);
    sender->SetFrame(Upload(SpoutSolid(4, 4, {1, 0, 0, 1})));
    sender->Update(nullptr);
    sender->Update(nullptr);
    EXPECT_EQ(registry->FrameOf(sender->SenderName.Text()), 1);
    EXPECT_FALSE(sender->HoldsTexture());
    ASSERT_TRUE(sender->GetTexture());
    EXPECT_TRUE(sender->IsRunning());
    // A new size: the framebuffer follows it.
    sender->SetFrame(Upload(SpoutSolid(8, 2, {0, 1, 0, 1})));
    sender->Update(nullptr);
    EXPECT_EQ(registry->FrameOf(sender->SenderName.Text()), 2);
    EXPECT_EQ(sender->GetTexture()->GetWidth(), 8);
    // A closed sender drops what it is given.
    Switch(sender, false);
    sender->SetFrame(Upload(SpoutSolid(4, 4, {1, 0, 0, 1})));
    EXPECT_FALSE(sender->HoldsTexture());
    EXPECT_FALSE(sender->IsRunning());
}

TEST_F(SpoutDevicesTest, NamesCountTheDevicesAndATakenNameKeepsASenderClosed)
{
    auto* first = Add<SpoutSenderDeviceNode>();
    auto* second = Add<SpoutSenderDeviceNode>();
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    auto* receiver2 = Add<SpoutReceiverDeviceNode>();
    EXPECT_STREQ(first->SenderName.Text(), "VozaveZpout0");
    EXPECT_STREQ(second->SenderName.Text(), "VozaveZpout1");
    EXPECT_STREQ(receiver->CustomName, "VozaveZpout0");
    EXPECT_STREQ(receiver2->CustomName, "VozaveZpout1");

    second->SenderName.SetText("VozaveZpout0");
    Switch(first, true);
    Switch(second, true);
    EXPECT_TRUE(first->HasSender());
    EXPECT_FALSE(second->HasSender());
    EXPECT_FALSE(second->Running.Value());
    EXPECT_TRUE(log.Contains("Spout sender name \"VozaveZpout0\" is taken."));

    // A receiver with no sender chosen does not open.
    Switch(receiver, true);
    EXPECT_FALSE(receiver->HasReceiver());
    EXPECT_FALSE(receiver->Running.Value());
    EXPECT_TRUE(log.Contains("Source not selected"));

    // The receiver's saved form: the custom name cut to 31 characters, the card settings.
    rapidjson::Document doc;
    doc.Parse(R"({"Sender": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "EnableIDOverride": true, "OverrideRes": [320, 200]})");
    receiver->ReadDeviceJson(doc);
    EXPECT_STREQ(receiver->CustomName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    EXPECT_TRUE(receiver->EnableIDOverride.Value());
    EXPECT_EQ(receiver->OverrideRes.Value(), glm::ivec2(320, 200));
    std::string text;
    {
        JsonWriter w(text);
        receiver->WriteDeviceJson(w);
    }
    rapidjson::Document written;
    written.Parse(text.c_str());
    ASSERT_FALSE(written.HasParseError()) << text;
    EXPECT_STREQ(written["Sender"].GetString(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    EXPECT_EQ(written["OverrideRes"][1].GetInt(), 200);

    // A name in another script is cut before the letter that does not fit whole.
    doc.Parse(("{\"Sender\": \"" + std::string(30, 'a') + "\xC3\xA9\"}").c_str());
    receiver->ReadDeviceJson(doc);
    EXPECT_EQ(std::string(receiver->CustomName), std::string(30, 'a'));
}

// The sender's saved form is its Spout name under "Sender"; a name read back is shared under
// at most 31 characters, and a form without the key keeps the name the sender has.
TEST_F(SpoutDevicesTest, TheSendersSavedFormIsItsName)
{
    auto* sender = Add<SpoutSenderDeviceNode>();
    sender->SenderName.SetText("Stage Left");
    std::string text;
    {
        JsonWriter w(text);
        sender->WriteDeviceJson(w);
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("Sender")) << text;
    EXPECT_STREQ(doc["Sender"].GetString(), "Stage Left");

    const struct
    {
        const char* json;
        const char* name;
    } rows[] = {
        {R"({"Sender": "Stage Left"})", "Stage Left"},
        {R"({"Sender": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"})", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {R"({})", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
    };
    auto* back = Add<SpoutSenderDeviceNode>();
    for (const auto& r : rows)
    {
        rapidjson::Document in;
        in.Parse(r.json);
        back->ReadDeviceJson(in);
        EXPECT_STREQ(back->SenderName.Text(), r.name) << r.json;
    }
    Switch(back, true);
    ASSERT_TRUE(back->HasSender());
    EXPECT_EQ(registry->SenderNames(), std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"});
}

// The receiver's saved form: its custom name, the card switch and the card's size come back,
// a key left out keeps what the device has, a name past 31 characters is cut, the switch is on
// only for JSON true, and a card read while shown is drawn again at the size read.
TEST_F(SpoutDevicesTest, TheReceiversSavedFormKeepsItsNameAndItsCard)
{
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    std::snprintf(receiver->CustomName, sizeof receiver->CustomName, "%s", "Media server A");
    receiver->EnableIDOverride.SetSilently(true);
    receiver->OverrideRes.SetSilently(glm::ivec2(1280, 720));
    std::string text;
    {
        JsonWriter w(text);
        receiver->WriteDeviceJson(w);
    }
    rapidjson::Document saved;
    saved.Parse(text.c_str());
    ASSERT_FALSE(saved.HasParseError()) << text;

    auto* back = Add<SpoutReceiverDeviceNode>();
    back->Update(nullptr);
    EXPECT_FALSE(back->GetTexture());
    back->ReadDeviceJson(saved);
    EXPECT_STREQ(back->CustomName, "Media server A");
    EXPECT_TRUE(back->EnableIDOverride.Value());
    EXPECT_EQ(back->OverrideRes.Value(), glm::ivec2(1280, 720));
    back->Update(nullptr);
    ASSERT_TRUE(back->GetTexture());
    EXPECT_EQ(glm::ivec2(back->GetTexture()->GetWidth(), back->GetTexture()->GetHeight()), glm::ivec2(1280, 720));

    const struct
    {
        const char* json;
        const char* name;
        bool card;
        glm::ivec2 size;
    } rows[] = {
        {R"({"OverrideRes": [640, 360]})", "Media server A", true, {640, 360}},
        {R"({"Sender": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"})", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", true, {640, 360}},
        {R"({"EnableIDOverride": 1})", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", false, {640, 360}},
        {R"({"EnableIDOverride": true, "OverrideRes": [800]})", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", true, {640, 360}},
    };
    for (const auto& r : rows)
    {
        rapidjson::Document in;
        in.Parse(r.json);
        back->ReadDeviceJson(in);
        EXPECT_STREQ(back->CustomName, r.name) << r.json;
        EXPECT_EQ(back->EnableIDOverride.Value(), r.card) << r.json;
        EXPECT_EQ(back->OverrideRes.Value(), r.size) << r.json;
        back->Update(nullptr);
        const NodeTextureRef picture = back->GetTexture();
        if (!r.card)
        {
            EXPECT_FALSE(picture) << r.json;
            continue;
        }
        ASSERT_TRUE(picture) << r.json;
        EXPECT_EQ(glm::ivec2(picture->GetWidth(), picture->GetHeight()), r.size) << r.json;
    }
}

TEST_F(SpoutDevicesTest, TheIdentificationCardStandsInForTheStream)
{
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    receiver->EnableIDOverride.SetSilently(true);
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->GetTexture());
    EXPECT_EQ(receiver->GetTexture()->GetWidth(), 960);
    EXPECT_EQ(receiver->GetTexture()->GetHeight(), 540);
    receiver->EnableIDOverride.SetSilently(false);
    receiver->Update(nullptr);
    EXPECT_FALSE(receiver->GetTexture());
}

TEST_F(SpoutDevicesTest, ACardResolutionPastTheTextureLimitGivesTheLargestCard)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    const std::string json = R"({"EnableIDOverride": true, "OverrideRes": [)" + std::to_string(largest + 1) + ", 540]}";
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    receiver->ReadDeviceJson(doc);
    // The project keeps its value; the card is as wide as the GPU allows.
    EXPECT_EQ(receiver->OverrideRes.Value(), glm::ivec2(largest + 1, 540));
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->GetTexture());
    EXPECT_EQ(receiver->GetTexture()->GetWidth(), largest);
    EXPECT_EQ(receiver->GetTexture()->GetHeight(), 540);
}

// The receiver's video-memory figure (shown on its selected node, read by Get object data)
// counts the texture it receives into from the open on, follows the sender's size, adds the
// identification card while it is shown, and falls to nothing once the receiver closes.
TEST_F(SpoutDevicesTest, TheReceiversVideoMemoryCountsWhatItHolds)
{
    std::unique_ptr<vxspout::SpoutSender> outside = registry->CreateSender();
    ASSERT_TRUE(outside->SetSenderName("Outside"));
    const NodeTextureRef picture = Upload(SpoutSolid(64, 32, {1, 0, 0, 1}));
    ASSERT_TRUE(outside->SendTexture(picture->GetId(), GL_TEXTURE_2D, 64, 32, false, 0));
    const auto mib = [](int w, int h) { return float(double(w) * double(h) * 4.0 / (1024.0 * 1024.0)); };

    auto* receiver = Add<SpoutReceiverDeviceNode>();
    receiver->WorkOn.AppendSilently("Outside");
    Switch(receiver, true);
    ASSERT_TRUE(receiver->HasReceiver());
    EXPECT_FLOAT_EQ(receiver->vramMB, mib(680, 480)) << "the first texture, made at the open";
    receiver->Update(nullptr);
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->GetTexture());
    ASSERT_EQ(receiver->GetTexture()->GetWidth(), 64);
    EXPECT_FLOAT_EQ(receiver->vramMB, mib(64, 32)) << "the sender's size";

    auto* cardOnly = Add<SpoutReceiverDeviceNode>();  // never opened: the card alone
    cardOnly->EnableIDOverride.SetSilently(true);
    cardOnly->Update(nullptr);
    ASSERT_GT(cardOnly->vramMB, mib(960, 540) - 1e-6f);
    receiver->EnableIDOverride.SetSilently(true);
    receiver->Update(nullptr);
    EXPECT_FLOAT_EQ(receiver->vramMB, cardOnly->vramMB + mib(64, 32)) << "the card beside the texture";
    receiver->EnableIDOverride.SetSilently(false);
    receiver->Update(nullptr);
    EXPECT_FLOAT_EQ(receiver->vramMB, mib(64, 32)) << "the card let go";

    Switch(receiver, false);
    EXPECT_FALSE(receiver->HasReceiver());
    EXPECT_EQ(receiver->vramMB, 0.0f) << "closed: nothing held";
    outside->ReleaseSender();
}

TEST_F(SpoutDevicesTest, WithoutSpoutTheDevicesStayClosed)
{
    registry.reset();  // the absent library again
    auto* sender = Add<SpoutSenderDeviceNode>();
    Switch(sender, true);
    EXPECT_FALSE(sender->HasSender());
    EXPECT_FALSE(sender->Running.Value());
    EXPECT_TRUE(log.Contains("Spout not available"));
}

// ---- the inspectors in real Dear ImGui frames -----------------------------------------------

namespace
{
class SpoutSettingsFrames : public SpoutDevicesTest
{
protected:
    void SetUp() override
    {
        SpoutDevicesTest::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        SpoutDevicesTest::TearDown();
    }
    void Frame(VDeviceNode& d) { devicesettings::Frame(d); }
    bool Click(VDeviceNode& d, const char* label) { return devicesettings::Click(d, label); }
};
}  // namespace

TEST_F(SpoutSettingsFrames, TheReceiversCardCheckboxShowsTheCardAndTakesItAwayAgain)
{
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    for (bool on : {true, false})
    {
        ASSERT_TRUE(Click(*receiver, "Enable ID override")) << on;
        EXPECT_EQ(receiver->EnableIDOverride.Value(), on);
        receiver->Update(nullptr);
        EXPECT_EQ(receiver->GetTexture() != nullptr, on);
        if (on)
        {
            EXPECT_EQ(receiver->GetTexture()->GetWidth(), 960);
        }
    }
}

TEST_F(SpoutSettingsFrames, TheReceiversRefreshListsASenderThatAppearedLater)
{
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    const auto listed = [&] {
        const std::vector<DeviceSource>* spout = controller->sources.GetFamilyList(DeviceFamily_Spout);
        return spout ? spout->size() : size_t(0);
    };
    ASSERT_EQ(listed(), 0u);
    auto* sender = Add<SpoutSenderDeviceNode>();
    Switch(sender, true);
    ASSERT_TRUE(sender->HasSender());
    controller->sources.GetFamilyList(DeviceFamily_Spout)->clear();  // as the receiver saw it
    // While the receiver runs the panel offers no refresh.
    receiver->Running.SetSilently(true);
    EXPECT_FALSE(Click(*receiver, "Refresh"));
    EXPECT_EQ(listed(), 0u);
    receiver->Running.SetSilently(false);
    ASSERT_TRUE(Click(*receiver, "Refresh"));
    EXPECT_EQ(listed(), 1u);
}

// What each panel tells the operator in each state of its device: the sender's name and state,
// and whether the receiver is connected to the sender it was given.
TEST_F(SpoutSettingsFrames, ThePanelsNameTheStreamAndSayWhetherItIsUp)
{
    const auto panel = [](VDeviceNode& d) {
        std::string text;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 700));
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
        text = TextDrawnBy([&] { d.DrawSettings(); });
        ImGui::End();
        ImGui::Render();
        return text;
    };
    auto* sender = Add<SpoutSenderDeviceNode>();
    const auto check = [](const std::string& text, const char* what, std::vector<const char*> shown,
                          std::vector<const char*> hidden) {
        for (const char* piece : shown) EXPECT_NE(text.find(piece), std::string::npos) << what << ": " << piece << "\n" << text;
        for (const char* piece : hidden) EXPECT_EQ(text.find(piece), std::string::npos) << what << ": " << piece << "\n" << text;
    };
    check(panel(*sender), "sender off", {"Name", "Sender not active"}, {"Name: ", "No texture"});

    Switch(sender, true);
    ASSERT_TRUE(sender->HasSender());
    check(panel(*sender), "sender on, nothing sent yet", {"Name: VozaveZpout0", "No texture"}, {"Sender not active"});

    // Made now, the receiver finds the sender in its run-on list.
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    check(panel(*receiver), "receiver off", {"Custom", "Refresh", "Enable ID override", "Receiver not active", "Not texture"},
          {"Sender: ", "Status: "});

    receiver->WorkOn.AppendSilently("VozaveZpout0");
    Switch(receiver, true);
    ASSERT_TRUE(receiver->HasReceiver());
    receiver->Update(nullptr);  // the first receive finds the sender
    check(panel(*receiver), "receiver on", {"Sender: VozaveZpout0", "Status: Connected"}, {"Custom", "Refresh", "Receiver not active"});

    // The sender goes away under the receiver: the receiver says so.
    Switch(sender, false);
    receiver->Update(nullptr);
    check(panel(*receiver), "sender gone", {"Status: Not connected", "Not texture"}, {});
}

// Each box says whether its device works in the palette's colour of an active state (3) or of
// an inactive one (6), as every device's box does: the receiver while Running is set, the
// sender once it has a picture to share.
TEST_F(SpoutSettingsFrames, TheBoxesSayWhetherTheyWorkInThePalettesColours)
{
    InitUiStyle(1.0f);  // the palette, as the start-up sets it
    auto* receiver = Add<SpoutReceiverDeviceNode>();
    auto* sender = Add<SpoutSenderDeviceNode>();
    const auto check = [](VDeviceNode& d, const char* what, const char* state, int palette) {
        const devicesettings::BoxText box = devicesettings::DrawBox(d);
        EXPECT_NE(box.text.find(state), std::string::npos) << what << "\n" << box.text;
        EXPECT_TRUE(box.colours.count(PaletteColorU32(palette))) << what << ": " << state << " in palette colour " << palette;
    };
    check(*receiver, "receiver off", "Inactive", 6);
    check(*sender, "sender off", "Inactive", 6);

    receiver->Running.SetSilently(true);
    check(*receiver, "receiver on", "Receiving", 3);
    Switch(sender, true);
    ASSERT_TRUE(sender->HasSender());
    sender->SetFrame(Upload(SpoutSolid(4, 4, {1, 0, 0, 1})));
    sender->Update(nullptr);
    check(*sender, "sender sharing", "Sending", 3);
}

TEST_F(SpoutDevicesTest, ASenderTooLargeForTheCardLeavesTheReceiverFollowingTheNextSize)
{
    // Another program's sender: its size is whatever that program says.
    std::unique_ptr<vxspout::SpoutSender> outside = registry->CreateSender();
    ASSERT_TRUE(outside->SetSenderName("Outside"));
    const NodeTextureRef small = Upload(SpoutSolid(4, 4, {1, 0, 0, 1}));
    ASSERT_TRUE(outside->SendTexture(small->GetId(), GL_TEXTURE_2D, 4, 4, false, 0));

    auto* receiver = Add<SpoutReceiverDeviceNode>();
    receiver->WorkOn.AppendSilently("Outside");
    Switch(receiver, true);
    ASSERT_TRUE(receiver->HasReceiver());
    receiver->Update(nullptr);
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->GetTexture());
    EXPECT_EQ(receiver->GetTexture()->GetWidth(), 4);

    // A size no texture of this card can have: the receiver cannot follow it, and keeps going.
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    outside->SendTexture(small->GetId(), GL_TEXTURE_2D, limit + 1, 1, false, 0);
    while (glGetError() != GL_NO_ERROR) {}
    receiver->Update(nullptr);
    receiver->Update(nullptr);
    while (glGetError() != GL_NO_ERROR) {}
    EXPECT_TRUE(log.Contains("picture is received at 4 x 4"));

    // Back to a size the card holds: the receiver follows it, one frame late as ever.
    const NodeTextureRef green = Upload(SpoutSolid(16, 8, {0, 1, 0, 1}));
    ASSERT_TRUE(outside->SendTexture(green->GetId(), GL_TEXTURE_2D, 16, 8, false, 0));
    receiver->Update(nullptr);
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->GetTexture());
    EXPECT_EQ(receiver->GetTexture()->GetWidth(), 16);
    EXPECT_EQ(receiver->GetTexture()->GetHeight(), 8);
    EXPECT_LT(MaxDifference(ReadBack(*receiver->GetTexture()), SpoutSolid(16, 8, {0, 1, 0, 1})), 1.5f / 255.0f);
    outside->ReleaseSender();
}
