// The NDI sender on the in-process NDI bus, in a real headless GL context: a Set texture node's
// picture reaches the bus's receivers pixel for pixel, the two readback surfaces alternate so
// NDI never reads a surface being rewritten, a taken name keeps a sender closed, sends wait for
// a connection and follow the refresh setting, and the default names count the senders.
#include "DeviceNodeParts.h"
#include "DeviceSettingsFrames.h"
#include "texnodes/TextureTestKit.h"

#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DevicesRegistration.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "graph/GraphLinks.h"
#include "graph/pins/StageReferencePins.h"
#include "texnodes/TextureBridgeNodes.h"
#include "platform/sdk/ndi/NdiTestBus.h"
#include "stage/SceneRoot.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>

#include <rapidjson/document.h>

#include <cmath>
#include <functional>

using namespace texturetest;

namespace
{
class NdiFullLayer : public LayerState
{
public:
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
    float LayerFade() const override { return 1.0f; }
    float MasterFadeValue() const override { return 1.0f; }
};

class NdiLayerSetTexture : public VSetTextureNode
{
public:
    NdiLayerSetTexture(uint32_t id, const glm::vec2& position) : VSetTextureNode(id, position) {}
    LayerState* OwningLayer() override { return &layer; }
    NdiFullLayer layer;
};

// The picture's pixels as 8-bit RGBA, top row first.
std::vector<uint8_t> PictureBytes(const Picture& p)
{
    std::vector<uint8_t> out;
    for (const Rgba& c : p.pixels)
        for (float v : c) out.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
    return out;
}

int MaxByteGap(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size()) return 256;
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

class NdiSenderTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        MachineEntryList().insert(MachineEntryList().begin(), &machine);
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        controller = std::make_unique<DeviceController>();
        SetDeviceController(controller.get());
        SetDeviceSources(&controller->sources);
        StagePinLinks& links = GetStagePinLinks();
        links.deviceType = [](VDeviceNode* d) { return d ? d->DeviceType() : -1; };
        links.deviceIsSender = [](VDeviceNode* d) { return d && d->IsSender; };
        links.deviceTexture = [](VDeviceNode* d) { return d ? d->GetTexture() : nullptr; };
        links.deviceSetFrame = [](VDeviceNode* d, NodeTextureRef frame) {
            if (d) d->SetFrame(std::move(frame));
        };
    }
    void TearDown() override
    {
        GetStagePinLinks() = {};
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
    }
    NDISenderDeviceNode* Sender(const std::string& name = {})
    {
        auto* d = CreateObjectWithNewId<NDISenderDeviceNode>(glm::vec2(0.0f));
        if (!name.empty()) d->StreamName.SetText(name);
        scene->DeviceNodeCollection.items.push_back(d);
        return d;
    }
    static void Switch(VDeviceNode* d, bool on)
    {
        d->Running.SetSilently(on);
        d->EnabledState = on;
        d->RefreshStatus();
    }
    // A Set texture node handing the picture to the device; `pictureSource`, when given, takes
    // the node that feeds it the picture.
    NdiLayerSetTexture* Feeder(VDeviceNode* d, const Picture& picture, PictureNode** pictureSource = nullptr)
    {
        auto* node = CreateObjectWithNewId<NdiLayerSetTexture>(glm::vec2(0.0f));
        EXPECT_TRUE(node->RebuildPins(PinDataType_Device, -1));
        auto* source = CreateObjectWithNewId<devicenodetest::DeviceSourceNode>(glm::vec2(0.0f));
        source->output->object = d;
        Wire(source->output, node->inputs.front());
        PictureNode* pictures = Source(picture);
        Wire(pictures->output, node->texturePin);
        if (pictureSource) *pictureSource = pictures;
        return node;
    }

    devicenodetest::TestMachine machine;
    vxndi::NdiTestBus bus;
    vxtest::LogCapture log;
    std::unique_ptr<SceneRoot> scene;
    std::unique_ptr<DeviceController> controller;
};

Picture SolidPicture(int w, int h, Rgba c)
{
    return MakePicture(w, h, [c](int, int) { return c; });
}
}  // namespace

TEST_F(NdiSenderTest, SetTexturePicturesReachTheBusPixelForPixel)
{
    NDISenderDeviceNode* d = Sender("Stage out");
    Switch(d, true);
    ASSERT_TRUE(d->HasSender());
    EXPECT_EQ(bus.SenderMetadata("Stage out"), std::vector<std::string>{"<connection_metadata/>"});
    EXPECT_TRUE(bus.SenderSettings("Stage out").clockAudio);
    const Picture picture = TestPicture();
    NdiLayerSetTexture* node = Feeder(d, picture);
    // A picture drawn at one send leaves with the send after next; the bus reads it at the
    // call after that.
    for (int frame = 0; frame < 4; ++frame)
    {
        Run(node);
        d->Update(nullptr);
    }
    ASSERT_GE(bus.DeliveredFrames("Stage out"), 1);
    const vxndi::NdiTestBus::SentFrame got = bus.LastDelivered("Stage out");
    EXPECT_EQ(got.width, 32);
    EXPECT_EQ(got.height, 18);
    EXPECT_EQ(got.fourCC, vxndi::kNdiFourCC_RGBA);
    EXPECT_EQ(got.frameRateN, 2997);
    EXPECT_EQ(got.frameRateD, 100);
    EXPECT_LE(MaxByteGap(got.pixels, PictureBytes(picture)), 1);
    // The device's own picture is the last framebuffer drawn.
    ASSERT_TRUE(d->GetTexture());
    EXPECT_TRUE(d->IsRunning());

    // An NDI receiver on the bus sees the sender's stream as "VOREXA (Stage out)".
    auto* receiver = CreateObjectWithNewId<NDIReceiverDeviceNode>(glm::vec2(0.0f));
    receiver->Sender.SetText("VOREXA (Stage out)");
    Switch(receiver, true);
    ASSERT_TRUE(receiver->HasReceiver());
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->GetTexture());
    const Picture seen = ReadBack(*receiver->GetTexture());
    EXPECT_LE(MaxByteGap(PictureBytes(seen), PictureBytes(picture)), 1);
    receiver->Disable();
}

TEST_F(NdiSenderTest, EachSentPictureStaysUntouchedUntilTheNextSendCall)
{
    NDISenderDeviceNode* d = Sender("Alternating");
    Switch(d, true);
    const std::vector<Rgba> colours = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
    std::vector<NodeTextureRef> textures;
    for (const Rgba& c : colours) textures.push_back(Upload(SolidPicture(4, 2, c)));
    for (size_t k = 0; k < colours.size(); ++k)
    {
        d->SetFrame(textures[k]);
        d->Update(nullptr);
        // Update k sent what was drawn at update k - 2; the bus read the frame of update k - 1
        // only now, as NDI may: it must still hold the picture drawn at update k - 3.
        if (k < 3) continue;
        const vxndi::NdiTestBus::SentFrame got = bus.LastDelivered("Alternating");
        ASSERT_EQ(got.pixels.size(), 4u * 2u * 4u) << k;
        EXPECT_EQ(MaxByteGap(got.pixels, PictureBytes(SolidPicture(4, 2, colours[k - 3]))), 0) << "update " << k;
    }
    EXPECT_EQ(bus.SendCalls("Alternating"), int(colours.size()));
}

TEST_F(NdiSenderTest, AFrameWithNobodyConnectedLeavesTheLastSentPictureUntouched)
{
    // The devices as the program's start-up registers them: their controller, the link through
    // which a Set texture node hands a device its picture, and the device steps of each frame.
    GetStagePinLinks() = {};
    registrar->Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
    ASSERT_TRUE(registrar->Run(ControllerRow::DeviceController));
    // One frame of the program for the devices: their status, the receivers, the layer that
    // holds the Set texture node, the senders, the removals, then the post-draw housekeeping.
    auto frame = [&](NdiLayerSetTexture* node) {
        for (UpdateRow row : {UpdateRow::DeviceFrame, UpdateRow::DeviceRemovalsAndHealth, UpdateRow::DeviceUpdates})
            registrar->Run(row);
        Run(node);
        for (UpdateRow row : {UpdateRow::LateDeviceUpdates, UpdateRow::DeviceRemovals}) registrar->Run(row);
        ASSERT_TRUE(GetDevicesAppSeams().frameHousekeeping);
        GetDevicesAppSeams().frameHousekeeping();
    };

    // Receivers come and go between frames; every picture the bus reads must be the one handed
    // over, whatever the frames in between drew without sending, and the pictures leave in the
    // order they were drawn.
    struct Case
    {
        const char* what;
        std::vector<int> connections;  // per update
    };
    const Case cases[] = {
        {"one frame without receivers between sends", {1, 1, 1, 0, 1, 1, 0, 1, 1}},
        {"two frames without receivers", {1, 1, 0, 0, 1, 1, 1}},
        {"receivers every other frame", {1, 0, 1, 0, 1, 0, 1, 0, 1}},
        {"one frame without receivers, then three with", {1, 0, 1, 1, 1}},
        {"always connected", {1, 1, 1, 1, 1, 1}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string name = "Coming and going " + std::to_string(n++);
        NDISenderDeviceNode* d = Sender(name);
        Switch(d, true);
        ASSERT_TRUE(d->HasSender()) << c.what;
        const float steps = float(c.connections.size() + 1);
        auto picture = [&](size_t k) {
            const float level = float(k + 1) / steps;
            return SolidPicture(4, 2, {level, 1.0f - level, 0.5f, 1.0f});
        };
        PictureNode* source = nullptr;
        NdiLayerSetTexture* node = Feeder(d, picture(0), &source);
        int sends = 0;
        // The update whose picture the bus read last, from its red level; -1 for the cleared
        // framebuffers that leave first.
        int lastRead = -1;
        for (size_t k = 0; k < c.connections.size(); ++k)
        {
            bus.SetSenderConnections(name, c.connections[k]);
            source->output->SetValue(Upload(picture(k)));
            const int readBefore = bus.DeliveredFrames(name);
            frame(node);
            sends += c.connections[k];
            if (bus.DeliveredFrames(name) == readBefore) continue;
            const std::vector<uint8_t> pixels = bus.LastDelivered(name).pixels;
            ASSERT_FALSE(pixels.empty()) << c.what;
            if (pixels[3] == 0) continue;  // a cleared framebuffer
            const int drawnAt = int(std::lround(pixels[0] / 255.0f * steps)) - 1;
            EXPECT_GT(drawnAt, lastRead) << c.what << ": update " << k << " read the picture of update " << drawnAt;
            lastRead = std::max(lastRead, drawnAt);
        }
        // The bus has read every frame but the last, which it reads at the next call.
        EXPECT_EQ(bus.SendCalls(name), sends) << c.what;
        EXPECT_EQ(bus.DeliveredFrames(name), sends - 1) << c.what;
        EXPECT_EQ(bus.RewrittenDeliveries(name), 0) << c.what;
        // Switched off, the sender lets go of its stream before the next case's frames.
        Switch(d, false);
    }
}

TEST_F(NdiSenderTest, ATakenNameKeepsTheSenderClosedAndSwitchesItOff)
{
    NDISenderDeviceNode* first = Sender("Main");
    Switch(first, true);
    ASSERT_TRUE(first->IsOpen());
    NDISenderDeviceNode* second = Sender("Main");
    Switch(second, true);
    EXPECT_FALSE(second->IsOpen());
    EXPECT_FALSE(second->HasSender());
    EXPECT_FALSE(second->Running.Value());
    EXPECT_TRUE(log.Contains("NDI handle name \"Main\" is taken."));

    // Another program on the network already sending under the name: the library refuses.
    const auto outside = bus.CreateSender(vxndi::NdiSendSettings{"Outside", "", false, true});
    ASSERT_TRUE(outside);
    NDISenderDeviceNode* third = Sender("Outside");
    Switch(third, true);
    EXPECT_FALSE(third->HasSender());
    EXPECT_FALSE(third->Running.Value());
    EXPECT_TRUE(log.Contains("Failed to create NDI sender"));

    // Closed, the first one's name is free again.
    Switch(first, false);
    EXPECT_FALSE(bus.HasSender("Main"));
    Switch(second, true);
    EXPECT_TRUE(second->HasSender());

    // Two senders switched on with one name before either opened (a project saved so): the
    // first to open keeps the name and the other is refused.
    NDISenderDeviceNode* a = Sender("Twin");
    NDISenderDeviceNode* b = Sender("Twin");
    for (NDISenderDeviceNode* d : {a, b})
    {
        d->Running.SetSilently(true);
        d->EnabledState = true;
    }
    a->RefreshStatus();
    b->RefreshStatus();
    EXPECT_TRUE(a->HasSender());
    EXPECT_TRUE(a->Running.Value());
    EXPECT_FALSE(b->HasSender());
    EXPECT_FALSE(b->Running.Value());
}

TEST_F(NdiSenderTest, SendsWaitForAConnectionAndFollowTheRefreshSetting)
{
    struct Case
    {
        const char* what;
        int connections;
        int refresh;
        int updates;
        int sends;
    };
    const Case cases[] = {
        {"every frame", 1, 0, 9, 9},
        {"every third frame", 1, 2, 9, 3},
        {"every sixth frame", 1, 5, 12, 2},
        {"nobody connected: drawn, not sent", 0, 0, 6, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string name = "Refresh " + std::to_string(n++);
        NDISenderDeviceNode* d = Sender(name);
        d->TextureRefreshFrame = c.refresh;
        Switch(d, true);
        bus.SetSenderConnections(name, c.connections);
        d->SetFrame(Upload(SolidPicture(2, 2, {1, 0, 0, 1})));
        for (int i = 0; i < c.updates; ++i) d->Update(nullptr);
        EXPECT_EQ(bus.SendCalls(name), c.sends) << c.what;
        EXPECT_TRUE(d->GetTexture()) << c.what;
    }
}

TEST_F(NdiSenderTest, DefaultNamesCountTheSendersAndTheRateFollowsTheTable)
{
    NDISenderDeviceNode* a = Sender();
    NDISenderDeviceNode* b = Sender();
    NDISenderDeviceNode* c = Sender();
    EXPECT_STREQ(a->StreamName.Text(), "VorexaNDI0");
    EXPECT_STREQ(b->StreamName.Text(), "VorexaNDI1");
    EXPECT_STREQ(c->StreamName.Text(), "VorexaNDI2");

    EXPECT_EQ(NdiFrameRateEntryOf(2997, 100, false), 12);  // the default, 29.97
    c->ChooseFrameRate(13);
    EXPECT_EQ(c->Numerator.Value(), 2997);
    EXPECT_EQ(c->Denominator.Value(), 50);
    EXPECT_FALSE(c->Custom.Value());
    EXPECT_EQ(c->FrameSettings().frameRateD, 50);
    EXPECT_STREQ(NdiFrameRateTable()[size_t(NdiFrameRateEntryOf(7, 3, false))].label, "Custom");

    // The project's form, read back into a new sender: a rate of no entry shows as Custom.
    c->Numerator.SetSilently(7);
    c->Denominator.SetSilently(3);
    c->TextureRefreshFrame = 2;
    c->ClockVideo = true;
    std::string text;
    {
        JsonWriter w(text);
        c->WriteDeviceJson(w);
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_EQ(doc["Denumerator"].GetInt(), 3);
    NDISenderDeviceNode* read = Sender();
    read->ReadDeviceJson(doc);
    EXPECT_STREQ(read->StreamName.Text(), "VorexaNDI2");
    EXPECT_EQ(read->FrameSettings().frameRateN, 7);
    EXPECT_EQ(read->FrameSettings().frameRateD, 3);
    EXPECT_EQ(read->TextureRefreshFrame, 2);
    EXPECT_TRUE(read->ClockVideo);
    EXPECT_EQ(NdiFrameRateEntryOf(read->Numerator.Value(), read->Denominator.Value(), read->Custom.Value()),
              int(NdiFrameRateTable().size()) - 1);
}

TEST_F(NdiSenderTest, OnABackupMachineNothingIsHeldOrSent)
{
    NDISenderDeviceNode* d = Sender("Backup");
    Switch(d, true);
    machine.role = MachineRole_Backup;
    d->SetFrame(Upload(SolidPicture(2, 2, {1, 0, 0, 1})));
    for (int i = 0; i < 4; ++i) d->Update(nullptr);
    EXPECT_EQ(bus.SendCalls("Backup"), 0);
    EXPECT_FALSE(d->GetTexture());
}

// ---- the inspector in real Dear ImGui frames ------------------------------------------------

namespace
{
class NdiSenderSettingsFrames : public NdiSenderTest
{
protected:
    void SetUp() override
    {
        NdiSenderTest::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        NdiSenderTest::TearDown();
    }
    // One frame of `draw` inside the settings window.
    static void InWindow(const std::function<void()>& draw)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 700));
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
        ImGui::Render();
    }
    static std::string PanelText(NDISenderDeviceNode& d)
    {
        std::string text;
        InWindow([&] { text = TextDrawnBy([&] { d.DrawSettings(); }); });
        return text;
    }
    // The vertices drawn in `colour` by one frame of `draw` (each glyph is four of them).
    static int VerticesIn(ImU32 colour, const std::function<void()>& draw)
    {
        InWindow(draw);
        int count = 0;
        if (const ImDrawData* data = ImGui::GetDrawData())
            for (int l = 0; l < data->CmdListsCount; ++l)
                for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) count += v.col == colour;
        return count;
    }
    // Opens the "Framerate" combo and clicks the entry of this label in its list; false when
    // the list does not show it.
    static bool ChooseRate(NDISenderDeviceNode& d, const char* label)
    {
        if (!devicesettings::Click(d, "Framerate##ndisender")) return false;
        ImGuiIO& io = ImGui::GetIO();
        if (GImGui->OpenPopupStack.empty() || !GImGui->OpenPopupStack.back().Window) return false;
        ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
        const ImGuiID id = ImHashStr(label, 0, popup->ID);
        // The list shows eight entries at a time: the later ones are reached scrolled down.
        for (bool scrolled : {false, true})
        {
            if (scrolled)
            {
                popup->Scroll.y = popup->ScrollMax.y;
                devicesettings::Frame(d);
            }
            for (float y = popup->Pos.y + 2; y < popup->Pos.y + popup->Size.y; y += 3)
            {
                io.MousePos = ImVec2(popup->Pos.x + 20, y);
                devicesettings::Frame(d);
                if (GImGui->HoveredIdPreviousFrame != id && GImGui->HoveredId != id) continue;
                io.MouseDown[0] = true;
                devicesettings::Frame(d);
                io.MouseDown[0] = false;
                devicesettings::Frame(d);
                return true;
            }
        }
        return false;
    }
};
}  // namespace

// What the panel offers follows the sender's state: editable fields while it is off, the
// stream's settings as text while it runs, and the picture only while a sender exists.
TEST_F(NdiSenderSettingsFrames, ThePanelShowsWhatTheStateAllows)
{
    NDISenderDeviceNode* d = Sender("Panel");
    d->Group.SetText("Stage");
    d->MetaData = true;
    struct Case
    {
        const char* what;
        bool running;
        std::vector<const char*> shown, hidden;
    };
    const Case cases[] = {
        {"off", false, {"{ Panel } Name", "{ Stage } Group", "Clock video", "Sender not active", "Every frame"},
         {"Send metadata", "Numerator"}},
        {"running", true, {"Panel", "Stage", "Send metadata", "True", "Every frame"},
         {"Clock video", "Sender not active", "Numerator"}},
    };
    for (const Case& c : cases)
    {
        Switch(d, c.running);
        ASSERT_EQ(d->HasSender(), c.running) << c.what;
        const std::string text = PanelText(*d);
        for (const char* s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << c.what << ": " << s << "\n" << text;
        for (const char* s : c.hidden) EXPECT_EQ(text.find(s), std::string::npos) << c.what << ": " << s << "\n" << text;
    }
    // Running with a picture handed in: the panel names the missing texture no more.
    d->SetFrame(Upload(SolidPicture(2, 2, {0, 1, 0, 1})));
    d->Update(nullptr);
    EXPECT_EQ(PanelText(*d).find("No texture"), std::string::npos);
    Switch(d, false);
}

// The node's status reads "Sending" in the palette's running colour while a sender exists and
// "Inactive" in its idle colour otherwise; the panel's notice that layer layouts edit the
// stream stands in the palette's warning colour.
TEST_F(NdiSenderSettingsFrames, TheStatusAndTheLayoutsNoticeTakeThePalettesColours)
{
    NDISenderDeviceNode* d = Sender("Colours");
    struct Case
    {
        const char* what;
        bool running;
        int shownIn, notIn;
    };
    const Case cases[] = {{"off", false, 6, 3}, {"running", true, 3, 6}};
    for (const Case& c : cases)
    {
        Switch(d, c.running);
        ASSERT_EQ(d->HasSender(), c.running) << c.what;
        const auto toggle = [&] { d->DrawReceiveToggle(); };
        EXPECT_GT(VerticesIn(PaletteColorU32(c.shownIn), toggle), 0) << c.what;
        EXPECT_EQ(VerticesIn(PaletteColorU32(c.notIn), toggle), 0) << c.what;
    }
    Switch(d, false);

    const auto panel = [&] { d->DrawSettings(); };
    EXPECT_EQ(VerticesIn(PaletteColorU32(13), panel), 0);
    ++d->EditCount;
    d->RefreshStatus();
    EXPECT_GT(VerticesIn(PaletteColorU32(13), panel), 0);
}

// The rate is chosen from the table in the panel; "Custom" brings the two steppers, and a
// project's rate that no entry holds shows as "Custom".
TEST_F(NdiSenderSettingsFrames, TheFramerateComboSetsTheRateAndCustomOpensTheSteppers)
{
    NDISenderDeviceNode* d = Sender("Rates");
    EXPECT_NE(PanelText(*d).find("29.97 fps (NTSC/30)"), std::string::npos);

    ASSERT_TRUE(ChooseRate(*d, "59.94 fps (NTSC/60)"));
    EXPECT_EQ(d->Numerator.Value(), 2997);
    EXPECT_EQ(d->Denominator.Value(), 50);
    EXPECT_FALSE(d->Custom.Value());
    EXPECT_EQ(d->FrameSettings().frameRateN, 2997);
    EXPECT_EQ(d->FrameSettings().frameRateD, 50);
    std::string text = PanelText(*d);
    EXPECT_NE(text.find("59.94 fps (NTSC/60)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Numerator"), std::string::npos) << text;

    ASSERT_TRUE(ChooseRate(*d, "Custom"));
    EXPECT_TRUE(d->Custom.Value());
    EXPECT_EQ(d->Numerator.Value(), 60);
    EXPECT_EQ(d->Denominator.Value(), 1);
    text = PanelText(*d);
    EXPECT_NE(text.find("Numerator"), std::string::npos) << text;
    EXPECT_NE(text.find("Denumerator"), std::string::npos) << text;

    d->Custom.SetSilently(false);
    d->Numerator.SetSilently(7);
    d->Denominator.SetSilently(3);
    text = PanelText(*d);
    EXPECT_NE(text.find("Custom"), std::string::npos) << text;
    EXPECT_EQ(text.find("Numerator"), std::string::npos) << text;

    // A ticked "Clock video" is what the next sender is made with.
    ASSERT_TRUE(devicesettings::Click(*d, "Clock video##stream"));
    EXPECT_TRUE(d->ClockVideo);
}
