// The int steppers of the trackers' panels (a stopped tracker's "Port", the PSN sender's
// "Port", the Antilatency receiver's "Latency", a running camera tracker's "Latency") and of the
// NDI sender's custom frame rate, driven in real Dear ImGui frames: a value typed over the old
// one is one undo step, and each press of a step button is one more; while a tracker runs its
// port is shown, not edited. The PosiStageNet and StagePrecision receivers' group fields too.
#include "devices/tracking/TrackerTestWorld.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "devices/tracking/freed/FreeDCodec.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/ncam/NcamReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "devices/tracking/psn/PsnCodec.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/natnet/OptiTrackReceiverDeviceNode.h"
#include "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"
#include "devices/tracking/vive/ViveTrackerDeviceNode.h"
#include "core/object/LiveEdits.h"
#include "core/object/UndoApplier.h"
#include "platform/sdk/spnet/SpNetTestKit.h"

#include "ui/UiTestKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>

namespace
{
// Cameras 1 and 2 received and stepped one device step each: two frames queued behind a latency.
void QueueTwoCameras(FreeDReceiverDeviceNode& r)
{
    for (uint8_t camera : {1, 2})
    {
        vxfreed::FreeDPacket p;
        p.cameraId = camera;
        const std::vector<uint8_t> d = vxfreed::EncodeD1(p);
        r.ReceiveDatagram(d.data(), d.size(), d.size(), "test");
        r.RefreshStatus();
    }
}

class TrackerPortFieldTest : public uitest::PanelHarness<trackertest::TrackerWorld>
{
protected:
    void SetUp() override
    {
        TrackerWorld::SetUp();
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1000, 1000);
        ImGui::GetIO().KeyMap[ImGuiKey_A] = 'A';
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        TrackerWorld::TearDown();
    }
    void Redraw() override
    {
        PanelFrame(kSize, [&] { device->DrawSettings(); });
    }
    std::string PanelText()
    {
        std::string text;
        PanelFrame(kSize, [&] { text = TextDrawnBy([&] { device->DrawSettings(); }); });
        return text;
    }
    // Where the pointer meets the item with this label straight in the panel: (x, y), or
    // (-1, -1).
    ImVec2 Where(const char* label)
    {
        for (float x = 20.0f; x < kSize.x; x += 20.0f)
            if (const float y = FindItem(label, kSize, x, 600.0f); y >= 0.0f) return ImVec2(x, y + 2.0f);
        return ImVec2(-1.0f, -1.0f);
    }
    // Where the pointer meets a step button of the stepper with this label, on its row.
    ImVec2 WhereStep(const char* label, const char* button, float rowY)
    {
        ImGuiID wanted = 0;
        PanelFrame(kSize, [&] {
            ImGui::PushOverrideID(ImGui::GetID(label));
            wanted = ImGui::GetID(button);
            ImGui::PopID();
        });
        for (float x = 20.0f; x < kSize.x; x += 4.0f)
            for (const auto& [id, y] : ItemsDown(x, rowY - 6.0f, rowY + 6.0f))
                if (id == wanted) return ImVec2(x, y + 2.0f);
        return ImVec2(-1.0f, -1.0f);
    }
    // Types `text` into the "Latency" field of the running panel (drawn without opening a
    // socket) and leaves the field; the device is stopped again after.
    void TypeLatencyWhileRunning(const char* text)
    {
        device->Running.SetSilently(true);
        const ImVec2 latency = Where("Latency");
        ASSERT_GE(latency.x, 0.0f) << PanelText();
        RetypeAt(latency.x, latency.y, text);
        Mouse(0, 690, false);
        Redraw();
        device->Running.SetSilently(false);
    }
    const ImVec2 kSize{420.0f, 700.0f};
    VDeviceNode* device = nullptr;
};

TEST_F(TrackerPortFieldTest, ATypedValueIsOneUndoStepAndEachStepPressAnother)
{
    // (device, stepper label, its property, the value typed, what it holds at first)
    struct Case
    {
        const char* name;
        std::function<VDeviceNode*()> make;
        const char* label;
        std::function<VXProperty<int32_t>&(VDeviceNode&)> property;
        const char* typed;
        int32_t typedValue;
        int32_t initial;
    };
    const Case cases[] = {
        {"FreeD port", [] { return CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f)); }, "Port",
         [](VDeviceNode& d) -> VXProperty<int32_t>& { return d.Port; }, "40001", 40001, 30261},
        {"BlackTrax port", [] { return CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f)); }, "Port",
         [](VDeviceNode& d) -> VXProperty<int32_t>& { return d.Port; }, "40001", 40001, 24002},
        {"Antilatency latency",
         [] { return CreateObjectWithNewId<AntilatencyReceiverDeviceNode>(glm::vec2(0.0f)); }, "Latency",
         [](VDeviceNode& d) -> VXProperty<int32_t>& {
             return static_cast<AntilatencyReceiverDeviceNode&>(d).FrameLatency;
         },
         "5", 5, 0},
        {"PSN receiver port", [] { return CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f)); }, "Port",
         [](VDeviceNode& d) -> VXProperty<int32_t>& { return d.Port; }, "40001", 40001, 56565},
        {"PSN sender port", [] { return CreateObjectWithNewId<PSNSenderDeviceNode>(glm::vec2(0.0f)); }, "Port",
         [](VDeviceNode& d) -> VXProperty<int32_t>& { return d.Port; }, "40001", 40001, 56565},
        {"Ncam port", [] { return CreateObjectWithNewId<NcamReceiverDeviceNode>(glm::vec2(0.0f)); }, "Port",
         [](VDeviceNode& d) -> VXProperty<int32_t>& { return d.Port; }, "40001", 40001, 38860},
        {"StagePrecision port",
         [] { return CreateObjectWithNewId<StagePrecisionReceiverDeviceNode>(glm::vec2(0.0f)); }, "Port",
         [](VDeviceNode& d) -> VXProperty<int32_t>& { return d.Port; }, "40001", 40001, 37373},
        {"NDI custom numerator",
         [] {
             auto* d = CreateObjectWithNewId<NDISenderDeviceNode>(glm::vec2(0.0f));
             d->Custom.SetSilently(true);
             return d;
         },
         "Numerator##ndisender",
         [](VDeviceNode& d) -> VXProperty<int32_t>& { return static_cast<NDISenderDeviceNode&>(d).Numerator; }, "5000",
         5000, 2997},
        {"NDI custom denominator",
         [] {
             auto* d = CreateObjectWithNewId<NDISenderDeviceNode>(glm::vec2(0.0f));
             d->Custom.SetSilently(true);
             return d;
         },
         "Denumerator##ndisender",
         [](VDeviceNode& d) -> VXProperty<int32_t>& { return static_cast<NDISenderDeviceNode&>(d).Denominator; }, "60",
         60, 100},
    };
    for (const Case& c : cases)
    {
        device = c.make();
        VXProperty<int32_t>& property = c.property(*device);
        ASSERT_EQ(property.Value(), c.initial) << c.name;
        const ImVec2 field = Where(c.label);
        ASSERT_GE(field.x, 0.0f) << c.name << "\n" << PanelText();
        const std::size_t before = undo->History().size();
        RetypeAt(field.x, field.y, c.typed);
        Mouse(0, 690, false);
        Redraw();
        EXPECT_EQ(property.Value(), c.typedValue) << c.name;
        EXPECT_EQ(undo->History().size(), before + 1) << c.name;

        // The "+" button right of the value: one press, one step.
        const ImVec2 plus = WhereStep(c.label, "+", field.y);
        ASSERT_GE(plus.x, 0.0f) << c.name;
        LetASecondPass();
        Click(plus.x, plus.y);
        Mouse(0, 690, false);
        Redraw();
        EXPECT_EQ(property.Value(), c.typedValue + 1) << c.name;
        EXPECT_EQ(undo->History().size(), before + 2) << c.name;
        ASSERT_TRUE(undo->Undo()) << c.name;
        EXPECT_EQ(property.Value(), c.typedValue) << c.name;
        ASSERT_TRUE(undo->Undo()) << c.name;
        EXPECT_EQ(property.Value(), c.initial) << c.name;
        undo->ClearHistory();
    }
}

TEST_F(TrackerPortFieldTest, AHeldStepButtonRepeatsAsOneUndoStep)
{
    device = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    const ImVec2 field = Where("Port");
    ASSERT_GE(field.x, 0.0f);
    const ImVec2 plus = WhereStep("Port", "+", field.y);
    ASSERT_GE(plus.x, 0.0f);
    LetASecondPass();
    const std::size_t before = undo->History().size();
    Mouse(plus.x, plus.y, false);
    Redraw();
    Mouse(plus.x, plus.y, true);
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 20; ++i)
    {
        io.DeltaTime = 0.1f;  // past the repeat delay, then a repeat or more each frame
        Redraw();
    }
    io.DeltaTime = 1.0f / 60.0f;
    Mouse(0, 690, false);
    Redraw();
    ASSERT_GT(device->Port.Value(), 30262);  // it repeated
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(device->Port.Value(), 30261);
}

TEST_F(TrackerPortFieldTest, TheAntilatencySettingsComeBackWithUndo)
{
    auto* a = CreateObjectWithNewId<AntilatencyReceiverDeviceNode>(glm::vec2(0.0f));
    a->FrameLatency.Set(3);
    a->EstimatePos.Set(true);
    a->AvgInterval.Set(20.0f);
    a->DeltaTime.Set(5.0f);
    a->EnvCodeLink.SetAndCommit("room?data=ABC&name=Room");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(undo->Undo()) << i;
    EXPECT_EQ(a->FrameLatency.Value(), 0);
    EXPECT_FALSE(a->EstimatePos.Value());
    EXPECT_EQ(a->AvgInterval.Value(), 0.0f);
    EXPECT_EQ(a->DeltaTime.Value(), 0.01f);
    EXPECT_NE(std::string(a->EnvCodeLink.Text()).find("Ceiling_Example"), std::string::npos) << a->EnvCodeLink.Text();
    // The client follows the undone latency: one frame kept, as at construction.
    EXPECT_EQ(a->Client().Frames().size(), 1u);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(undo->Redo()) << i;
    EXPECT_EQ(a->FrameLatency.Value(), 3);
    EXPECT_TRUE(a->EstimatePos.Value());
    EXPECT_EQ(a->DeltaTime.Value(), 5.0f);
    EXPECT_STREQ(a->EnvCodeLink.Text(), "room?data=ABC&name=Room");
}

TEST_F(TrackerPortFieldTest, WhileRunningThePortIsShownAndNotEdited)
{
    auto* freed = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    device = freed;
    OpenOnLoopback(*device);
    ASSERT_TRUE(freed->IsOpened());
    const std::string text = PanelText();
    EXPECT_NE(text.find("Address"), std::string::npos) << text;
    EXPECT_NE(text.find("Latency"), std::string::npos) << text;
    EXPECT_LT(Where("Port").x, 0.0f);
    device->Running.SetSilently(false);
    device->RefreshStatus();
    device->RefreshStatus();
}
// The PosiStageNet receiver's own panel edits: the group typed while stopped is the one the
// next open joins; a latency typed while it runs empties the latency list; an unticked data
// type reads as zero in the next frame, while the tracker is still found.
// A running camera tracker's "Latency" field: a new value takes effect and empties the
// frames queued at the old one, which would otherwise play out at the new pace.
TEST_F(TrackerPortFieldTest, ACameraTrackersLatencyFieldEmptiesItsQueue)
{
    auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    device = r;
    r->SetLatency(3);
    QueueTwoCameras(*r);
    ASSERT_EQ(r->QueuedFrames(), 2u);
    ASSERT_NO_FATAL_FAILURE(TypeLatencyWhileRunning("5"));
    EXPECT_EQ(r->Latency.Value(), 5);
    EXPECT_EQ(r->QueuedFrames(), 0u);
}

TEST_F(TrackerPortFieldTest, ThePsnReceiversGroupLatencyAndDataTypesFollowThePanel)
{
    auto* r = CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f));
    device = r;
    const auto feed = [&](vxpsn::PsnEncoder& source, glm::vec3 position) {
        vxpsn::PsnTrackerTable table;
        vxpsn::PsnTracker& t = table[4];
        t.id = 4;
        t.position = position;
        t.orientation = {0.5f, 0.25f, 0.125f};
        for (bool& p : t.present) p = true;
        for (const std::string& p : source.EncodeData(table, 9))
            r->ReceiveDatagram(reinterpret_cast<const uint8_t*>(p.data()), p.size());
        r->RefreshStatus();
    };

    // The group the receiver saves, and joins at its next open on whichever machine runs it.
    const auto savedGroup = [&] {
        std::string text;
        JsonWriter w(text);
        r->WriteDeviceJson(w);
        rapidjson::Document d;
        d.Parse(text.c_str());
        return d.IsObject() && d.HasMember("Multicast address") ? std::string(d["Multicast address"].GetString())
                                                                 : std::string("(none)");
    };
    // Typed while stopped, the group is one undo step, and its record reaches the peers, one of
    // which may be the machine the receiver runs on.
    const ImVec2 group = Where("Multicast Address");
    ASSERT_GE(group.x, 0.0f) << PanelText();
    const std::size_t before = undo->History().size();
    std::vector<SentClusterMessage>& sent = DefaultClusterLink().sent;
    sent.clear();
    RetypeAt(group.x, group.y, "239.1.2.3");
    Mouse(0, 690, false);
    Redraw();
    EXPECT_EQ(savedGroup(), "239.1.2.3");
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_EQ(sent.size(), 1u) << "the group reaches the peers";
    EXPECT_NE(sent[0].payload.find("239.1.2.3"), std::string::npos) << sent[0].payload;
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(savedGroup(), vxpsn::kDefaultGroup);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(savedGroup(), "239.1.2.3");

    vxpsn::PsnEncoder source("rig");
    r->SetLatency(3);
    feed(source, {1, 2, 3});
    feed(source, {4, 5, 6});
    ASSERT_EQ(r->LatencyListSize(), 2u);
    ASSERT_NO_FATAL_FAILURE(TypeLatencyWhileRunning("5"));
    EXPECT_EQ(r->Latency.Value(), 5);
    EXPECT_EQ(r->LatencyListSize(), 0u);

    // The getters answer only an open receiver.
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened());
    Redraw();

    struct Case
    {
        const char* box;
        PSNDataType type;
        bool (PSNReceiverDeviceNode::*get)(int, glm::vec3&);
        glm::vec3 carried;
    };
    const Case cases[] = {
        {"Position", PSNDataType_Position, &PSNReceiverDeviceNode::GetTrackerPosition, {7, 8, 9}},
        {"Orientation", PSNDataType_Orientation, &PSNReceiverDeviceNode::GetTrackerOrientation, {0.5f, 0.25f, 0.125f}},
    };
    // Each switch is an undo step whose record reaches the peers, and the receive side follows
    // it, an undo too.
    for (const Case& c : cases)
    {
        const ImVec2 box = Where(c.box);
        ASSERT_GE(box.x, 0.0f) << c.box << "\n" << PanelText();
        const std::size_t steps = undo->History().size(), records = sent.size();
        LetASecondPass();
        Click(box.x, box.y);
        Mouse(0, 690, false);
        Redraw();
        EXPECT_FALSE(r->DataTypes[c.type].load()) << c.box;
        EXPECT_EQ(undo->History().size(), steps + 1) << c.box;
        EXPECT_EQ(sent.size(), records + 1) << c.box << ": the switch reaches the peers";
        if (undo->History().size() == steps + 1)
        {
            ASSERT_TRUE(undo->Undo()) << c.box;
            EXPECT_TRUE(r->DataTypes[c.type].load()) << c.box;
            ASSERT_TRUE(undo->Redo()) << c.box;
            EXPECT_FALSE(r->DataTypes[c.type].load()) << c.box;
        }
        r->SetLatency(0);
        feed(source, {7, 8, 9});
        glm::vec3 out(-1.0f);
        EXPECT_TRUE((r->*c.get)(4, out)) << c.box;
        EXPECT_EQ(out, glm::vec3(0.0f)) << c.box;

        LetASecondPass();
        Click(box.x, box.y);
        Mouse(0, 690, false);
        Redraw();
        EXPECT_TRUE(r->DataTypes[c.type].load()) << c.box;
        r->SetLatency(0);
        feed(source, {7, 8, 9});
        out = glm::vec3(-1.0f);
        EXPECT_TRUE((r->*c.get)(4, out)) << c.box;
        EXPECT_EQ(out, c.carried) << c.box;
    }
}

// The "Latency" saved in the device's "Data", or -1 when there is none.
int SavedLatency(VDeviceNode& device)
{
    std::string text;
    JsonWriter w(text);
    device.WriteDeviceJson(w);
    rapidjson::Document d;
    d.Parse(text.c_str());
    return d.IsObject() && d.HasMember("Latency") && d["Latency"].IsInt() ? d["Latency"].GetInt() : -1;
}

// A latency typed into a running tracker's panel is one undo step, and its record reaches the
// peers, one of which may be the machine the receiver runs on: played there as a peer's record
// is, it gives that machine the new latency, and the frames it queued at the old one go.
TEST_F(TrackerPortFieldTest, ARunningTrackersLatencyIsOneUndoStepWhoseRecordReachesThePeers)
{
    struct Case
    {
        const char* name;
        std::function<VDeviceNode*()> make;
    };
    const Case cases[] = {
        {"PosiStageNet", [] { return CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f)); }},
        {"stYpe", [] { return CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f)); }},
        {"FreeD", [] { return CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f)); }},
        {"Mo-Sys", [] { return CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f)); }},
        {"Ncam", [] { return CreateObjectWithNewId<NcamReceiverDeviceNode>(glm::vec2(0.0f)); }},
        {"StagePrecision", [] { return CreateObjectWithNewId<StagePrecisionReceiverDeviceNode>(glm::vec2(0.0f)); }},
        {"OptiTrack", [] { return CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f)); }},
        {"Vive", [] { return CreateObjectWithNewId<ViveTrackerDeviceNode>(glm::vec2(0.0f)); }},
    };
    std::vector<SentClusterMessage>& sent = DefaultClusterLink().sent;
    for (const Case& c : cases)
    {
        device = c.make();
        ASSERT_EQ(SavedLatency(*device), 0) << c.name;
        const std::size_t steps = undo->History().size();
        sent.clear();
        ASSERT_NO_FATAL_FAILURE(TypeLatencyWhileRunning("5")) << c.name;
        EXPECT_EQ(SavedLatency(*device), 5) << c.name;
        EXPECT_EQ(undo->History().size(), steps + 1) << c.name << ": the edit is one undo step";
        ASSERT_EQ(sent.size(), 1u) << c.name << ": the edit reaches the peers";
        ASSERT_EQ(sent[0].command, 10) << c.name;
        const std::string& payload = sent[0].payload;
        ASSERT_EQ(payload.rfind("R|", 0), 0u) << payload;
        const std::string record = payload.substr(payload.find('|', 2) + 1);

        // The peer still holds the stored latency; the record gives it the new one.
        rapidjson::Document stored;
        stored.Parse(R"({"Latency": 0})");
        device->ReadDeviceJson(stored);
        ASSERT_EQ(SavedLatency(*device), 0) << c.name;
        EXPECT_TRUE(ApplyUndoRecord(record, false)) << c.name << "\n" << record;
        EXPECT_EQ(SavedLatency(*device), 5) << c.name;

        ASSERT_TRUE(undo->Undo()) << c.name;
        EXPECT_EQ(SavedLatency(*device), 0) << c.name;
        ASSERT_TRUE(undo->Redo()) << c.name;
        EXPECT_EQ(SavedLatency(*device), 5) << c.name;
        undo->ClearHistory();
    }
}

// A peer's record of a new latency empties the frames the receiver queued at the old one, as
// the panel's edit does.
TEST_F(TrackerPortFieldTest, ALatencyFromAPeersRecordEmptiesTheQueue)
{
    auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    device = r;
    r->SetLatency(3);
    const auto fill = [&] { QueueTwoCameras(*r); };
    fill();
    ASSERT_EQ(r->QueuedFrames(), 2u);
    std::vector<SentClusterMessage>& sent = DefaultClusterLink().sent;
    sent.clear();
    ASSERT_NO_FATAL_FAILURE(TypeLatencyWhileRunning("5"));
    ASSERT_EQ(sent.size(), 1u) << "the edit reaches the peers";
    const std::string record = sent[0].payload.substr(sent[0].payload.find('|', 2) + 1);
    r->SetLatency(3);
    fill();
    ASSERT_EQ(r->QueuedFrames(), 2u);
    ASSERT_TRUE(ApplyUndoRecord(record, false)) << record;
    EXPECT_EQ(SavedLatency(*r), 5);
    EXPECT_EQ(r->QueuedFrames(), 0u);
    fill();
    ASSERT_EQ(r->QueuedFrames(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(SavedLatency(*r), 3);
    EXPECT_EQ(r->QueuedFrames(), 0u);
}

// A peer's live edit of the latency is no field's value: the queue steps, and the project
// saves, a latency held to the field's range, since a larger one would let the queue grow for
// as long as the show runs.
TEST_F(TrackerPortFieldTest, ALatencyFromAPeersLiveEditIsHeldToTheFieldsRange)
{
    auto* r = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    const struct
    {
        const char* latency;
        int held;
    } cases[] = {{"2000000000", FreeDReceiverDeviceNode::kMaxLatency}, {"-7", 0}, {"3", 3}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + std::to_string(r->VXId()) + ", \"PropId\": " +
                                          std::to_string(kTrackerLatencyPropertyId) +
                                          ", \"Data\": {\"Prev\": 0, \"Current\": " + c.latency + "}}]}"))
            << c.latency;
        EXPECT_EQ(r->LatencySteps(), c.held) << c.latency;
        EXPECT_EQ(SavedLatency(*r), c.held) << c.latency;
    }
}
}  // namespace

// The StagePrecision receiver's own panel edits: the group typed while stopped is one undo step
// and the group the next open joins; a latency typed while it runs empties the latency list.
TEST_F(TrackerPortFieldTest, TheStagePrecisionGroupAndLatencyFollowThePanel)
{
    auto* r = CreateObjectWithNewId<StagePrecisionReceiverDeviceNode>(glm::vec2(0.0f));
    device = r;
    const ImVec2 group = Where("Multicast address");
    ASSERT_GE(group.x, 0.0f) << PanelText();
    const std::size_t before = undo->History().size();
    RetypeAt(group.x, group.y, "239.1.2.3");
    Mouse(0, 690, false);
    Redraw();
    EXPECT_STREQ(r->MulticastAddress.Text(), "239.1.2.3");
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(r->MulticastAddress.Text(), kSPNetDefaultGroup);
    ASSERT_TRUE(undo->Redo());
    EXPECT_STREQ(r->MulticastAddress.Text(), "239.1.2.3");

    vxspnet::TestKit kit;
    vxspnet::SetKit(&kit);
    OpenOnLoopback(*r);
    ASSERT_TRUE(r->IsOpened()) << r->DataLogText();
    r->SetLatency(3);
    vxspnet::Object body;
    body.type = vxspnet::ObjectRigidBody;
    body.id = 1;
    const std::string datagram = vxspnet::EncodeTestDatagram(vxspnet::Head{5, 1, 1}, {body});
    for (int update = 0; update < 2; ++update)
    {
        ASSERT_TRUE(r->ReceiveDatagram(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size()));
        r->Update(nullptr);
    }
    ASSERT_EQ(r->LatencyListSize(), 2u);
    ASSERT_NO_FATAL_FAILURE(TypeLatencyWhileRunning("5"));
    EXPECT_EQ(r->Latency.Value(), 5);
    EXPECT_EQ(r->LatencyListSize(), 0u);
    // Switched off, it closes at the device step after the one that takes the switch.
    r->Running.SetSilently(false);
    r->RefreshStatus();
    r->RefreshStatus();
    EXPECT_FALSE(r->IsOpened());
    vxspnet::SetKit(nullptr);
}
