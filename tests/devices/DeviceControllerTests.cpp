// The device controller: the "Devices" section written, read and written again byte for byte,
// with devices of classes this build lacks kept as stored; the limits of AddDevice, deferred
// removals, the audio release count-down, MIDI port sharing and the cluster's DRT and DDD.
#include "devices/DeviceTestKit.h"

#include "core/object/vocabulary/VornetCommandNames.h"
#include "graph/wires/VComment.h"
#include "ui/CapturedLog.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/window/DevicesWindowRegistration.h"

namespace
{
using devtest::DeviceWorld;
using devtest::TestDevice;

TEST_F(DeviceWorld, TheDevicesSectionReadsBackByteForByte)
{
    TestDevice* osc = Add(DeviceType_OscReceiver, {48, 96});
    osc->latency = 2;
    osc->WorkOn.AppendSilently("eth0~10.0.0.2");
    osc->ForwardData.SetSilently(true);
    osc->DMXIndex.SetSilently(257);
    osc->Thumbnail = true;
    osc->Notes.SetSilently("stage left");
    TestDevice* send = Add(DeviceType_OscSender, {240, 96});
    send->Running.SetSilently(true);
    send->LogMessages.SetSilently(false);
    ASSERT_NE(Add(DeviceType_NdiSender, {48, 240}), nullptr);
    auto* comment = CreateObjectWithNewId<VComment>(VXType_Device, glm::vec2(24, 48), glm::vec2(400, 300),
                                                    glm::vec4(0.75f, 0.78f, 0.9f, 0.14f));
    comment->Name.SetText("Inputs");
    controller->AddCommentObject(comment);
    const std::string first = Section();

    controller->Clear();
    EXPECT_TRUE(scene->DeviceNodeCollection.Empty());
    EXPECT_TRUE(controller->Comments().empty());
    Read(first);
    const std::string second = Section();
    EXPECT_EQ(second, first);
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 3u);
    auto* read = static_cast<TestDevice*>(scene->DeviceNodeCollection.Items()[0]);
    EXPECT_EQ(read->NameText(), "OSC Receiver 0");
    EXPECT_EQ(read->latency, 2);
    EXPECT_EQ(read->WorkOn.Items(), std::vector<std::string>{"eth0~10.0.0.2"});
    EXPECT_EQ(read->DMXIndex.Value(), 257);
    ASSERT_EQ(controller->Comments().size(), 1u);
    EXPECT_EQ(std::string(controller->Comments()[0]->Name.Text()), "Inputs");
    EXPECT_EQ(controller->Comments()[0]->VXType, VXType_Device);

    // A third pass through a reading of the second text gives it again.
    controller->Clear();
    Read(second);
    EXPECT_EQ(Section(), first);
}

// A device record read (a peer's device, a device brought back by an undo) is the device as it
// stood, no edit of it: its forwarding and DMX index go into no undo step of their own.
TEST_F(DeviceWorld, ADeviceRecordReadInAnEditRecordsNoStepForItsForwardingOrDmxIndex)
{
    TestDevice* osc = Add(DeviceType_OscReceiver, {48, 96});
    osc->ForwardData.SetSilently(true);
    osc->DMXIndex.SetSilently(257);
    const std::string text = Section();
    controller->Clear();
    undo->ClearHistory();

    undo->BeginTransaction("");
    Read(text);
    undo->EndTransaction(true);
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    auto* read = static_cast<TestDevice*>(scene->DeviceNodeCollection.Items()[0]);
    EXPECT_TRUE(read->ForwardData.Value());
    EXPECT_EQ(read->DMXIndex.Value(), 257);
    for (const auto& step : undo->History())
    {
        EXPECT_EQ(step.record.find("\"PropId\": 131"), std::string::npos) << step.record;
        EXPECT_EQ(step.record.find("\"PropId\": 8,"), std::string::npos) << step.record;
    }
}

// A project from a machine with device classes this build has not (Spout, Blackmagic) and
// with cluster machine entries: saved again, none of it is lost, and each keeps its place.
TEST_F(DeviceWorld, StoredDevicesWithoutAClassHereAndMachineEntriesAreKept)
{
    const std::string stored = R"({
    "Nodes": [
        {"VXId": 40, "VXType": 3, "Type": 10002, "Name": "Spout Receiver 0", "Data": {"Sender": "Resolume"}},
        {"VXId": 41, "VXType": 3, "Type": 10010, "_name": "OSC Receiver 0", "Pos": [10, 20], "Name": "OSC Receiver 0", "Data": {"Latency": 1}},
        {"VXId": 42, "VXType": 3, "Type": 10027, "Name": "Blackmagic Receiver 0", "Data": {}}
    ],
    "VornetNodes": [{"DataAddr": "10.0.0.2", "MachineName": "studio"}, {"DataAddr": "10.0.0.9", "MachineName": "wall"}],
    "Comments": []
})";
    CapturedLog log;
    Read(stored);
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    EXPECT_EQ(scene->DeviceNodeCollection.Items()[0]->VXId(), 41u);
    EXPECT_TRUE(log.Has("Devices", "\"Spout Receiver 0\" (Spout receiver) is not available here: it is kept as stored."));
    const std::string written = Section();
    rapidjson::Document doc;
    doc.Parse(written.c_str());
    ASSERT_FALSE(doc.HasParseError()) << written;
    ASSERT_EQ(doc["Nodes"].Size(), 3u);
    EXPECT_EQ(doc["Nodes"][0]["Type"].GetInt(), 10002);
    EXPECT_STREQ(doc["Nodes"][0]["Data"]["Sender"].GetString(), "Resolume");
    EXPECT_EQ(doc["Nodes"][1]["Type"].GetInt(), 10010);
    EXPECT_EQ(doc["Nodes"][1]["Data"]["Latency"].GetInt(), 1);
    EXPECT_EQ(doc["Nodes"][2]["Type"].GetInt(), 10027);
    ASSERT_EQ(doc["VornetNodes"].Size(), 2u);
    EXPECT_STREQ(doc["VornetNodes"][1]["MachineName"].GetString(), "wall");
    controller->Clear();
    Read(written);
    EXPECT_EQ(Section(), written);
}

// Devices without a class here go back to their places among the others, however many stand
// together: the Devices window and the file keep the order the user made.
TEST_F(DeviceWorld, StoredDevicesWithoutAClassHereKeepTheirPlaces)
{
    const char* spout = R"({"VXId": 40, "VXType": 3, "Type": 10002, "Name": "Spout Receiver 0", "Data": {}})";
    const char* blackmagic = R"({"VXId": 42, "VXType": 3, "Type": 10027, "Name": "Blackmagic Receiver 0", "Data": {}})";
    const char* osc = R"({"VXId": 41, "VXType": 3, "Type": 10010, "Name": "OSC Receiver 0", "Data": {}})";
    const char* osc2 = R"({"VXId": 43, "VXType": 3, "Type": 10010, "Name": "OSC Receiver 1", "Data": {}})";
    const struct
    {
        std::vector<const char*> nodes;
        std::vector<int> types;
    } cases[] = {
        {{spout, blackmagic, osc}, {10002, 10027, 10010}},
        {{osc, spout, blackmagic, osc2}, {10010, 10002, 10027, 10010}},
        {{spout, osc, blackmagic, osc2}, {10002, 10010, 10027, 10010}},
        {{osc, osc2, spout, blackmagic}, {10010, 10010, 10002, 10027}},
    };
    for (const auto& c : cases)
    {
        std::string stored = R"({"Nodes": [)";
        for (size_t i = 0; i < c.nodes.size(); ++i) stored += (i ? "," : "") + std::string(c.nodes[i]);
        stored += R"(], "Comments": []})";
        controller->Clear();
        Read(stored);
        const std::string written = Section();
        rapidjson::Document doc;
        doc.Parse(written.c_str());
        ASSERT_FALSE(doc.HasParseError()) << written;
        std::vector<int> types;
        for (const auto& node : doc["Nodes"].GetArray()) types.push_back(node["Type"].GetInt());
        EXPECT_EQ(types, c.types) << stored;
    }
}

// The cluster reads "VornetNodes" knowing this computer's adapters, by which a show saved
// here names this machine.
TEST_F(DeviceWorld, TheMachineEntriesAreReadWithThisComputersAdapterAddresses)
{
    std::vector<std::string> handed;
    size_t entries = 0;
    GetDeviceControllerHooks().readMachineEntries = [&](const JsonValue& read, const std::vector<std::string>& own) {
        entries = read.Size();
        handed = own;
    };
    Read(R"({"Nodes": [], "VornetNodes": [{"DataAddr": "10.0.0.2"}, {"DataAddr": "10.0.0.9"}]})");
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(handed, (std::vector<std::string>{"10.0.0.2", "127.0.0.1"}));
}

TEST_F(DeviceWorld, MisshapenDevicesAreSkippedWithALogLine)
{
    CapturedLog log;
    Read(R"({"Nodes": [5, {"VXType": 3, "Type": 10010}, {"VXId": 7, "VXType": 3}, {"VXId": 8, "VXType": 3, "Type": 10021},
                       {"VXId": 9, "VXType": 3, "Type": 10010, "Pos": [1], "WorkOn": "x", "RunOn": [3], "Data": 4}],
             "Comments": {"no": "array"}, "DeltaGenlocker": "x"})");
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    VDeviceNode* device = scene->DeviceNodeCollection.Items()[0];
    EXPECT_EQ(device->VXId(), 9u);
    EXPECT_TRUE(device->WorkOn.Items().empty());
    EXPECT_TRUE(controller->Comments().empty());
    EXPECT_TRUE(log.Has("Devices", "A stored device without a usable id or type was skipped."));
}

// The genlock device is named by its whole id: a stored number that is no id (past the id
// range, below zero, with a fraction) names no device, where a cut would name another one.
TEST_F(DeviceWorld, TheGenlockDeviceIsReadOnlyFromAWholeId)
{
    struct Case
    {
        const char* stored;
        uint32_t genlock;
    };
    const Case cases[] = {
        {"9", 9u},           {"4294967305", 0u}, {"-4294967287", 0u}, {"9.5", 0u},
        {"1e300", 0u},       {"-1", 0u},         {"8", 0u},  // an id no device has
    };
    for (const Case& c : cases)
    {
        controller->Clear();
        Read(std::string(R"({"Nodes": [{"VXId": 9, "VXType": 3, "Type": 10010}], "Comments": [], "DeltaGenlocker": )") +
             c.stored + "}");
        ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u) << c.stored;
        EXPECT_EQ(controller->genlockDeviceId, c.genlock) << c.stored;
    }
}

// The genlock is named by the stored id of a device of the same section: when that id was
// taken as the file was read (another object holds it, or the file names it twice), the device
// that was stored under it keeps the genlock, under the id it was given, and the next save
// names it by that id. A device given a fresh id takes neither the genlock nor the meaning of
// "DeltaGenlocker" from the device that was stored under its new number.
TEST_F(DeviceWorld, TheGenlockStaysWithTheDeviceStoredUnderItsIdWhenThatIdWasTaken)
{
    auto* other = CreateObjectWithNewId<VComment>(VXType_Device, glm::vec2(0.0f), glm::vec2(10.0f), glm::vec4(1.0f));
    const std::string held = std::to_string(other->VXId());
    const auto node = [](const std::string& id, const char* name) {
        return std::string(R"({"VXId": )") + id + R"(, "VXType": 3, "Type": 10010, "Name": ")" + name + R"("})";
    };
    // The fresh id a copy is given after the project reset: the first free number, which a
    // file that counts its ids from 1 gives a device of its own.
    controller->Clear();
    ResetObjectIdCounter();
    const std::string next = std::to_string(AllocateObjectId());
    const struct
    {
        const char* what;
        std::vector<std::string> nodes;
        std::string genlock;
        const char* expected;  // the device that keeps the genlock; null: none
    } cases[] = {
        {"a stored none", {node("4294967295", "Sync")}, "4294967295", nullptr},
        {"an id another object holds", {node(held, "Sync")}, held, "Sync"},
        {"a twice-named id, the first keeps it", {node("40", "Sync"), node("40", "Copy")}, "40", "Sync"},
        {"the id a copy was given", {node("40", "Main"), node("40", "Copy"), node(next, "Sync")}, next, "Sync"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        controller->Clear();
        ResetObjectIdCounter();
        std::string stored = R"({"Nodes": [)";
        for (size_t i = 0; i < c.nodes.size(); ++i) stored += (i ? "," : "") + c.nodes[i];
        stored += R"(], "Comments": [], "DeltaGenlocker": )" + c.genlock + "}";
        Read(stored);
        ASSERT_EQ(scene->DeviceNodeCollection.Size(), c.nodes.size());
        const VDeviceNode* genlock = FindDeviceNodeById(controller->genlockDeviceId);
        if (!c.expected)
        {
            EXPECT_EQ(genlock, nullptr) << genlock->NameText();
            continue;
        }
        ASSERT_NE(genlock, nullptr) << "the genlock was lost";
        EXPECT_EQ(genlock->NameText(), c.expected);

        // Saved and read again, the genlock names the same device.
        const std::string saved = Section();
        controller->Clear();
        Read(saved);
        genlock = FindDeviceNodeById(controller->genlockDeviceId);
        ASSERT_NE(genlock, nullptr) << saved;
        EXPECT_EQ(genlock->NameText(), c.expected) << saved;
    }
}

// An older file names machines in "RunOn": their data addresses go into WorkOn once.
TEST_F(DeviceWorld, OlderRunOnNamesBecomeDataAddresses)
{
    Read(R"({"Nodes": [{"VXId": 9, "VXType": 3, "Type": 10011, "RunOn": [")" + local->MachineName() +
         R"(", "gone"], "WorkOn": ["10.0.0.2"], "ForwardData": 1}]})");
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    VDeviceNode* device = scene->DeviceNodeCollection.Items()[0];
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{"10.0.0.2"});
    EXPECT_FALSE(device->ForwardData.Value()) << "only the literal true switches it on";
}

TEST_F(DeviceWorld, DefaultNamesCountTheDevicesOfTheType)
{
    TestDevice* first = Add(DeviceType_OscReceiver);
    EXPECT_EQ(first->NameText(), "OSC Receiver 0");
    EXPECT_EQ(Add(DeviceType_OscReceiver)->NameText(), "OSC Receiver 1");
    EXPECT_EQ(Add(DeviceType_OscSender)->NameText(), "OSC Sender 0");
    controller->RemoveDevice(first);
    EXPECT_EQ(Add(DeviceType_OscReceiver)->NameText(), "OSC Receiver 1");
}

TEST_F(DeviceWorld, ASecondViveDeviceIsRefused)
{
    CapturedLog log;
    ASSERT_NE(Add(DeviceType_ViveTracker), nullptr);
    const size_t objects = MasterObjectCount();
    EXPECT_EQ(Add(DeviceType_ViveTracker), nullptr);
    EXPECT_EQ(MasterObjectCount(), objects);
    EXPECT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    EXPECT_TRUE(log.Has("Devices", "You can create one Vive controller only."));
}

TEST_F(DeviceWorld, AddingAndRemovingInsideATransactionAreRecorded)
{
    undo->BeginTransaction("");
    TestDevice* device = Add(DeviceType_OscReceiver, {24, 24});
    undo->EndTransaction(true);
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    const uint32_t id = device->VXId();
    CapturedLog log;
    undo->BeginTransaction("");
    controller->RemoveDevice(device);
    undo->EndTransaction(true);
    EXPECT_TRUE(scene->DeviceNodeCollection.Empty());
    EXPECT_TRUE(log.Has("Devices", "\"OSC Receiver 0\" removed"));
    EXPECT_EQ(devtest::Trace().back(), "disable OSC Receiver 0");
    // Both edits are undo steps; bringing a removed device back belongs to the Devices window's
    // undo handlers of object kind 3.
    ASSERT_EQ(undo->History().size(), 2u);
    EXPECT_NE(undo->History().back().record.find(std::to_string(id)), std::string::npos);
}

TEST_F(DeviceWorld, ADeferredRemovalWaitsUntilTheDeviceIsReleased)
{
    std::vector<std::string> busy;
    int popped = 0;
    GetDeviceControllerHooks().pushBusyMessage = [&](const std::string& text) { busy.push_back(text); };
    GetDeviceControllerHooks().popBusyMessage = [&] { ++popped; };
    TestDevice* camera = Add(DeviceType_DepthAiReceiver);
    camera->released = false;
    controller->QueueDeferredRemoval(camera);
    controller->QueueDeferredRemoval(camera);
    controller->ProcessPendingRemovals();
    EXPECT_TRUE(camera->releasing);
    EXPECT_EQ(busy, std::vector<std::string>{"Clearing resources. Please wait..."});
    controller->ProcessPendingRemovals();
    controller->ProcessPendingRemovals();
    EXPECT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    EXPECT_EQ(popped, 0);
    camera->released = true;
    controller->ProcessPendingRemovals();
    EXPECT_TRUE(scene->DeviceNodeCollection.Empty());
    EXPECT_EQ(popped, 1);
    EXPECT_EQ(busy.size(), 1u);
    EXPECT_EQ(undo->History().size(), 1u) << "one undo step";
    GetDeviceControllerHooks() = DeviceControllerHooks();
}

TEST_F(DeviceWorld, AnUndoneCameraCreationRemovesTheCameraOnceItIsReleased)
{
    // Undoing the creation takes the camera out of the collection at once; the controller must
    // still close and delete it once its thread has let go, and a redo brings it back.
    Registrar registrar;
    registrar.Register(Subsystem_Panels, RegisterDevicesWindow, UnregisterDevicesWindow);
    undo->BeginTransaction("");
    TestDevice* camera = Add(DeviceType_DepthAiReceiver);
    undo->EndTransaction(true);
    ASSERT_NE(camera, nullptr);
    const uint32_t id = camera->VXId();
    camera->released = false;
    CapturedLog log;
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(scene->DeviceNodeCollection.Empty());
    controller->ProcessPendingRemovals();
    controller->ProcessPendingRemovals();
    EXPECT_TRUE(camera->releasing);
    camera->released = true;
    controller->ProcessPendingRemovals();
    EXPECT_TRUE(controller->PendingRemovals().empty());
    EXPECT_EQ(FindObjectById(id), nullptr) << "the undone camera is still an object of the project";
    EXPECT_TRUE(log.Has("Devices", "\"OAK Receiver 0\" removed")) << log.Text();
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    EXPECT_EQ(scene->DeviceNodeCollection.Items()[0]->VXId(), id);
}

// A redo that comes while the undone camera is still being let go brings that camera back:
// it stays in the project, once, under its own id, and the removal that was waiting for it
// leaves it alone.
TEST_F(DeviceWorld, ACameraCreationRedoneBeforeItsReleaseEndedKeepsTheCamera)
{
    Registrar registrar;
    registrar.Register(Subsystem_Panels, RegisterDevicesWindow, UnregisterDevicesWindow);
    undo->BeginTransaction("");
    TestDevice* camera = Add(DeviceType_DepthAiReceiver);
    undo->EndTransaction(true);
    ASSERT_NE(camera, nullptr);
    const uint32_t id = camera->VXId();
    camera->released = false;
    ASSERT_TRUE(undo->Undo());
    controller->ProcessPendingRemovals();
    ASSERT_TRUE(undo->Redo());
    camera->released = true;
    for (int frame = 0; frame < 3; ++frame) controller->ProcessPendingRemovals();
    EXPECT_TRUE(controller->PendingRemovals().empty());
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u);
    VDeviceNode* back = scene->DeviceNodeCollection.Items()[0];
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(FindObjectById(id), back);
    size_t cameras = 0;
    for (VXObject* object : AllObjects())
        if (auto* device = dynamic_cast<VDeviceNode*>(object); device && device->TypeId() == DeviceType_DepthAiReceiver)
            ++cameras;
    EXPECT_EQ(cameras, 1u) << "a camera the collection does not hold is left in the project";
}

// A project cleared while an undone camera creation still waits for the camera's release takes
// that camera with it: closed, deleted, its id free for the next project's objects, whether the
// camera was still letting go or was released and waiting for the project request to end.
TEST_F(DeviceWorld, AClearedProjectTakesTheCameraOfAnUndoneCreationWithIt)
{
    Registrar registrar;
    registrar.Register(Subsystem_Panels, RegisterDevicesWindow, UnregisterDevicesWindow);
    struct Row
    {
        const char* how;
        bool released;  // released before the clear, waiting for the project request
    } rows[] = {{"still releasing", false}, {"released, waiting for the request", true}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.how);
        bool requestPending = false;
        GetDeviceControllerHooks().projectCommandPending = [&] { return requestPending; };
        undo->ClearHistory();
        undo->BeginTransaction("");
        TestDevice* camera = Add(DeviceType_DepthAiReceiver);
        undo->EndTransaction(true);
        ASSERT_NE(camera, nullptr);
        const uint32_t id = camera->VXId();
        const std::string name = camera->NameText();
        camera->released = false;
        ASSERT_TRUE(undo->Undo());
        ASSERT_TRUE(scene->DeviceNodeCollection.Empty());
        requestPending = true;  // a new project is asked for
        controller->ProcessPendingRemovals();
        ASSERT_TRUE(camera->releasing);
        camera->released = r.released;
        controller->ProcessPendingRemovals();
        ASSERT_EQ(controller->PendingRemovals().size(), 1u);
        devtest::Trace().clear();
        CapturedLog log;

        controller->RemoveAllDevices();  // the project's reset
        EXPECT_TRUE(controller->PendingRemovals().empty());
        EXPECT_EQ(FindObjectById(id), nullptr) << "the undone camera outlived the project under its id";
        size_t cameras = 0;
        for (VXObject* object : AllObjects())
            if (auto* device = dynamic_cast<VDeviceNode*>(object); device && device->TypeId() == DeviceType_DepthAiReceiver)
                ++cameras;
        EXPECT_EQ(cameras, 0u);
        EXPECT_NE(std::find(devtest::Trace().begin(), devtest::Trace().end(), "disable " + name), devtest::Trace().end()) << "the camera was not closed";
        EXPECT_TRUE(log.Has("Devices", "\"" + name + "\" removed")) << log.Text();
        GetDeviceControllerHooks().projectCommandPending = nullptr;
    }
}

TEST_F(DeviceWorld, AudioReleasesRunAHundredFramesAfterTheFirstWasQueued)
{
    std::vector<std::string> forgotten;
    GetDeviceControllerHooks().forgetAudioDevice = [&](const std::string& name) { forgotten.push_back(name); };
    controller->QueueAudioDeviceRelease(DeviceType_AudioSender, "Speakers");
    for (int frame = 0; frame < 40; ++frame) controller->UpdateStatus();
    controller->QueueAudioDeviceRelease(DeviceType_AudioReceiver, "Line in");
    controller->QueueAudioDeviceRelease(DeviceType_AudioReceiver, "Line in");
    EXPECT_EQ(controller->AudioReleases().size(), 2u);
    // A later name joins the waiting release: it does not put off the first one.
    for (int frame = 0; frame < 59; ++frame) controller->UpdateStatus();
    EXPECT_TRUE(forgotten.empty());
    controller->UpdateStatus();
    EXPECT_EQ(forgotten, (std::vector<std::string>{"Speakers", "Line in"}));
    EXPECT_EQ(controller->ReleaseCountdown(), -1);
    // Once the list ran out, the next name starts a count-down of its own.
    controller->QueueAudioDeviceRelease(DeviceType_AudioSender, "Speakers");
    EXPECT_EQ(controller->ReleaseCountdown(), 100);
    GetDeviceControllerHooks() = DeviceControllerHooks();
}

TEST_F(DeviceWorld, MidiPortsDifferingOnlyInTheirIndexCountAsOne)
{
    TestDevice* in = Add(DeviceType_MidiReceiver);
    TestDevice* in2 = Add(DeviceType_MidiReceiver);
    TestDevice* osc = Add(DeviceType_OscReceiver);
    in->WorkOn.AppendSilently("USB Keys 2~10.0.0.2");
    in->Running.SetSilently(true);
    osc->WorkOn.AppendSilently("Pads 1");
    osc->Running.SetSilently(true);
    struct Case
    {
        const char* port;
        bool used;
    };
    for (const Case c : {Case{"USB Keys 0", true}, Case{"USB Keys 2", true}, Case{"USB Pads 0", false},
                         Case{"Pads 0", false}, Case{"USBKeys", false}})
        EXPECT_EQ(controller->IsMidiPortUsedElsewhere(in2, c.port), c.used) << c.port;
    EXPECT_FALSE(controller->IsMidiPortUsedElsewhere(in, "USB Keys 0")) << "its own entry does not count";
    in->Running.SetSilently(false);
    EXPECT_FALSE(controller->IsMidiPortUsedElsewhere(in2, "USB Keys 0"));
}

// Every machine of a cluster holds every device: a running device whose port is another
// machine's uses nothing here, so machines with the same MIDI interface each open their own.
TEST_F(DeviceWorld, AMidiPortChosenOnAnotherMachineIsNotTakenHere)
{
    TestDevice* asking = Add(DeviceType_MidiSender);
    TestDevice* other = Add(DeviceType_MidiSender);
    other->Running.SetSilently(true);
    struct Case
    {
        const char* entry;
        bool used;
    };
    for (const Case c : {Case{"USB Keys 1~10.0.0.9", false}, Case{"USB Keys 1~10.0.0.2", true},
                         Case{"USB Keys 1~127.0.0.1", true}, Case{"USB Keys 1", true}})
    {
        other->WorkOn.items = {c.entry};
        EXPECT_EQ(controller->IsMidiPortUsedElsewhere(asking, "USB Keys 1"), c.used) << c.entry;
    }
}

// A MIDI device has an input and an output: a receiver takes the input and a sender the output,
// so each direction is taken only by a running device of the same direction.
TEST_F(DeviceWorld, AMidiInputAndOutputOfOneDeviceAreTakenApart)
{
    TestDevice* in = Add(DeviceType_MidiReceiver);
    TestDevice* out = Add(DeviceType_MidiSender);
    TestDevice* in2 = Add(DeviceType_MidiReceiver);
    TestDevice* out2 = Add(DeviceType_MidiSender);
    in->WorkOn.AppendSilently("USB Keys 1~10.0.0.2");
    in->Running.SetSilently(true);
    out->WorkOn.AppendSilently("USB Keys 0~10.0.0.2");
    out->Running.SetSilently(true);
    struct Case
    {
        TestDevice* asking;
        bool used;
    };
    for (const Case c : {Case{in, false}, Case{out, false}, Case{in2, true}, Case{out2, true}})
        EXPECT_EQ(controller->IsMidiPortUsedElsewhere(c.asking, "USB Keys 0"), c.used) << c.asking->DeviceType();
}

TEST_F(DeviceWorld, RefreshRequestsFromTheClusterAreChecked)
{
    CapturedLog log;
    EXPECT_FALSE(controller->HandleDeviceRefreshRequest("{\"Data\":"));
    EXPECT_TRUE(log.Has("Vornet", "Couldn't parse device refresh request"));
    EXPECT_FALSE(controller->HandleDeviceRefreshRequest("{\"Data\":{\"Kind\":3}}"));
    EXPECT_FALSE(controller->HandleDeviceRefreshRequest("{\"Data\":5}"));
    EXPECT_TRUE(log.Has("Vornet", "Couldn't find Data object (device refresh request)"));
    EXPECT_TRUE(controller->HandleDeviceRefreshRequest("{\"Data\":{\"Type\":3}}"));
    EXPECT_TRUE(log.Has("Devices", "Loading MIDI ..."));
}

// A peer's request nested deeper than any record the program writes is refused as unreadable
// before anything walks it.
TEST_F(DeviceWorld, ADeeplyNestedRefreshRequestIsNotParsed)
{
    CapturedLog log;
    const std::string deep = "{\"Data\":{\"Type\":3,\"Extra\":" + std::string(600, '[') + std::string(600, ']') + "}}";
    EXPECT_FALSE(controller->HandleDeviceRefreshRequest(deep));
    EXPECT_TRUE(log.Has("Vornet", "Couldn't parse device refresh request"));
    EXPECT_FALSE(log.Has("Devices", "Loading MIDI ..."));
}

// On the Primary a receiver with "Transmit to others" relays its data as DDD; a text holding
// the frame's own separators cannot end the frame early, and the other machine's device gets
// the same JSON value back. The Primary itself ignores DDD.
TEST_F(DeviceWorld, RelayedDataFlowsFromThePrimaryOutward)
{
    TestDevice* receiver = Add(DeviceType_OscReceiver);
    receiver->nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
    receiver->ForwardData.SetSilently(true);
    receiver->IsSender = false;
    DefaultClusterLink().enabled = true;
    controller->DeviceFrame();
    EXPECT_TRUE(receiver->RelayActive);
    receiver->received = "[\"/a|b\",\n\"x\"]";
    controller->UpdateReceivers();
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    const SentClusterMessage& sent = DefaultClusterLink().sent[0];
    EXPECT_EQ(sent.command, VornetCommand_DDD);
    const std::string prefix = std::to_string(receiver->VXId()) + "|";
    ASSERT_EQ(sent.payload.rfind(prefix, 0), 0u) << sent.payload;
    const std::string body = sent.payload.substr(prefix.size());
    EXPECT_EQ(body.find('\n'), body.size() - 1);
    EXPECT_EQ(body.find('|'), body.size() - 2);

    EXPECT_FALSE(controller->HandleRelayedDeviceData(sent.payload)) << "the Primary ignores DDD";
    local->SetRole(MachineRole_Secondary);
    controller->DeviceFrame();
    EXPECT_FALSE(receiver->RelayActive) << "only the Primary relays";
    ASSERT_TRUE(controller->HandleRelayedDeviceData(sent.payload));
    ASSERT_EQ(receiver->relayed.size(), 1u);
    rapidjson::Document doc;
    doc.Parse(receiver->relayed[0].c_str());
    ASSERT_FALSE(doc.HasParseError()) << receiver->relayed[0];
    EXPECT_STREQ(doc[0].GetString(), "/a|b");
    for (const char* bad : {"", "|x|\n", "12x|a|\n", "99999|{}|\n", "5|{}"})
        EXPECT_FALSE(controller->HandleRelayedDeviceData(bad)) << bad;
    // An id is the device's own digits: one past 32 bits, a sign or a blank names no device,
    // where a wrapped number would hand the text to another one.
    const uint64_t id = receiver->VXId();
    const uint64_t wrapped = id + (uint64_t(1) << 32);
    const uint64_t negated = (uint64_t(1) << 32) - id;
    for (const std::string& bad : {std::to_string(wrapped) + "|[1]|\n", "-" + std::to_string(negated) + "|[1]|\n",
                                    "+" + std::to_string(id) + "|[1]|\n", " " + std::to_string(id) + "|[1]|\n"})
        EXPECT_FALSE(controller->HandleRelayedDeviceData(bad)) << bad;
    EXPECT_EQ(receiver->relayed.size(), 1u);
}

TEST_F(DeviceWorld, CollectDevicesByTypeKeepsCollectionOrder)
{
    TestDevice* a = Add(DeviceType_OscReceiver);
    TestDevice* b = Add(DeviceType_OscSender);
    TestDevice* c = Add(DeviceType_OscReceiver);
    std::vector<VDeviceNode*> out;
    EXPECT_TRUE(controller->CollectDevicesByType(out, {DeviceType_OscReceiver}));
    EXPECT_EQ(out, (std::vector<VDeviceNode*>{a, c}));
    out.clear();
    EXPECT_TRUE(controller->CollectDevicesByType(out, {}));
    EXPECT_EQ(out, (std::vector<VDeviceNode*>{a, b, c}));
    out.clear();
    EXPECT_FALSE(controller->CollectDevicesByType(out, {DeviceType_NdiReceiver}));
    EXPECT_EQ(FindDeviceNodeById(b->VXId()), b);
}

TEST_F(DeviceWorld, TheLocalMachineEntryTakesTheFirstAdapter)
{
    EXPECT_EQ(local->DataAddr(), "10.0.0.2");
    EXPECT_EQ(local->Mac(), "0A-0B-0C-0D-0E-0F");
    controller->sources.adapterSource = [] { return std::vector<vxplatform::NetworkAdapterInfo>{}; };
    controller->sources.Refresh(DeviceFamily_Network);
    controller->CreateLocalMachineEntry();
    EXPECT_EQ(local->DataAddr(), "127.0.0.1");
    EXPECT_EQ(controller->GetLocalMachineName(), local->MachineName());
}
}  // namespace

namespace
{
// The device factories: nothing for the machine entry's id, ids outside the table and types
// whose class this build has not; a fresh id, or the pending id while a reader holds the
// fresh-id scope; the stored id when re-created, the pending id when that one is taken.
TEST_F(DeviceWorld, FactoriesFollowTheIdRules)
{
    for (int32_t type : std::vector<int32_t>{DeviceType_MachineEntry, 10040, 9999, -1, DeviceType_SpoutReceiver})
        EXPECT_EQ(CreateDeviceNodeOfType(type, {0, 0}), nullptr) << type;
    VDeviceNode* fresh = CreateDeviceNodeOfType(DeviceType_OscReceiver, {0, 0});
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->VXId(), kPendingObjectId);
    EnterFreshIdScope();
    VDeviceNode* pending = CreateDeviceNodeOfType(DeviceType_OscReceiver, {0, 0});
    LeaveFreshIdScope();
    EXPECT_EQ(pending->VXId(), kPendingObjectId);
    VDeviceNode* stored = CreateDeviceNodeWithId(5000, DeviceType_OscSender, {0, 0});
    EXPECT_EQ(stored->VXId(), 5000u);
    VDeviceNode* taken = CreateDeviceNodeWithId(5000, DeviceType_OscSender, {0, 0});
    EXPECT_EQ(taken->VXId(), kPendingObjectId);
    EXPECT_EQ(taken->RequestedId, 5000u);
    for (VDeviceNode* d : {fresh, pending, stored, taken}) RemoveObject(d);
}
}  // namespace

namespace
{
// A peer of the cluster as the machine list holds it: its connection and the rate it reported.
class RatePeer : public MachineEntry
{
public:
    RatePeer(int32_t connection, int32_t reported) : mConnection(connection) { SetReportedFrameRate(reported); }
    int32_t NodeRole() const override { return MachineRole_Secondary; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return mConnection; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    int32_t mConnection;
    std::string mName = "peer";
    std::string mAddress = "10.0.0.9";
};
} // namespace

TEST_F(DeviceWorld, TheLocalRateColourFollowsTheSlowestConnectedMachineOnThePrimary)
{
    struct Case
    {
        float measured;
        double project;
        int32_t peerConnection;
        int32_t peerRate;
        int32_t colour;
    } cases[] = {
        {60.0f, 60.0, 0, -1, 3},                         // alone, at full rate
        {39.6f, 60.0, 0, -1, 3},                         // 40 of 60 is above two thirds
        {39.4f, 60.0, 0, -1, 13},                        // 39 is not
        {20.0f, 60.0, 0, -1, 13},                        // 20 of 60 is just above 0.333
        {19.4f, 60.0, 0, -1, 14},                        // 19 of 60 is not
        {50.0f, 50.0, kDataConnectionConnected, 20, 13},  // the slow peer sets the colour
        {50.0f, 50.0, kDataConnectionConnected, -1, 3},   // a peer that reported nothing
        {50.0f, 50.0, 0, 5, 3},                          // a peer that is not connected
    };
    RatePeer* peer = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.measured << " of " << c.project << ", peer " << c.peerRate);
        auto& machines = MachineEntryList();
        if (peer) machines.erase(std::remove(machines.begin(), machines.end(), peer), machines.end());
        delete peer;
        peer = new RatePeer(c.peerConnection, c.peerRate);
        machines.push_back(peer);
        GetDeviceControllerHooks().measuredFrameRate = [&c] { return c.measured; };
        GetDeviceControllerHooks().projectFrameRate = [&c] { return c.project; };
        controller->UpdateStatus();
        EXPECT_EQ(local->RateColour(), c.colour);
    }
    auto& machines = MachineEntryList();
    machines.erase(std::remove(machines.begin(), machines.end(), peer), machines.end());
    delete peer;
    GetDeviceControllerHooks() = DeviceControllerHooks();
}
