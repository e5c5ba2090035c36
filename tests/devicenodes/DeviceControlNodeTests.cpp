// The device control, timecode, key and PJLink command nodes on real devices: audio inputs and
// outputs of the device tests' audio layer, in the scene root's device collection.
#include "devices/audio/TestAudioLayer.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/AppHooks.h"
#include "core/util/Timecode.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceTypes.h"
#include "devices/audio/AudioDevicesRegistration.h"
#include "devices/audio/AudioReceiverDeviceNode.h"
#include "devices/audio/AudioSenderDeviceNode.h"
#include "devices/audio/LTCDecoderNode.h"
#include "devices/ndi/NDISenderDeviceNode.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/AssetPins.h"
#include "assets/AssetsRegistration.h"
#include "assets/VAudioAsset.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "devicenodes/DeviceControlNodes.h"
#include "devicenodes/DeviceControlNodesRegistration.h"
#include "devicenodes/KeyTimecodeNodes.h"
#include "graph/pins/StructuralPins.h"
#include "ui/KeyboardState.h"

#include "core/util/ObjectHousekeeping.h"
#include "timeline/editor/TimelineToolWindows.h"

#include <imgui.h>
#include <opencv2/core.hpp>
#include "stage/SceneRoot.h"
#include "support/ObjectRecordText.h"
#include "stage/objects/VProjector.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>

namespace
{
// Each test starts from an emptied object list with its own undo controller and scene root, and
// with the audio devices and control nodes registered. Time stands still unless a test moves clock
// by hand, which lets the timing tests work with exact steps.
class DeviceNodeTest : public ::testing::Test
{
protected:
    // The order matters: objects left by an earlier test go first, then the undo controller and
    // the global object are in place before the scene root is built, and the scene root is set
    // before devices and nodes register.
    void SetUp() override
    {
        ReleaseAllObjects();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        RegisterAudioDevices();
        RegisterDeviceControlNodes();
        GetAppHooks().applicationFrameNumber = [this] { return frame; };
        GetAppHooks().applicationElapsedSeconds = [this] { return clock; };
    }
    void TearDown() override
    {
        // Both hooks capture this fixture, so they are emptied before it goes away; a later call
        // would otherwise read frame and clock of a destroyed object.
        GetAppHooks().applicationFrameNumber = nullptr;
        GetAppHooks().applicationElapsedSeconds = nullptr;
        UnregisterDeviceControlNodes();
        UnregisterAudioDevices();
        // The global pointer is withdrawn before the scene is destroyed, so nothing that asks for
        // the scene root during the release of the remaining objects reaches freed memory.
        SetSceneRoot(nullptr);
        scene.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        // The project rate is global and outlives the fixture. The Get timecode test sets it to
        // 50, so 60 is put back here for whatever test runs next.
        SetProjectTimecodeRate(60.0f);
    }
    // Creates a device under a new id and enters it in the scene root's device collection, where
    // Device by index looks for it. The index is set silently, and tests that don't care about it
    // leave the default of -1.
    template <class T>
    T* AddDevice(int32_t dmxIndex = -1)
    {
        T* device = CreateObjectWithNewId<T>(glm::vec2(0, 0));
        device->DMXIndex.SetSilently(dmxIndex);
        scene->DeviceNodeCollection.Items().push_back(device);
        return device;
    }
    // Runs a node factory and casts to the class the test expects. A factory that makes another
    // class gives null here, which is why callers assert the result before using it.
    template <class Node>
    Node* Make(VLayerNode* (*maker)(uint32_t, const glm::vec2&, bool))
    {
        return dynamic_cast<Node*>(maker(AllocateObjectId(), glm::vec2(0, 0), true));
    }
    // The cast is unchecked: the pin at that position must already be a device input. For Get
    // audio and Set audio this holds only after their pins were rebuilt for a Device, since they
    // start with a Float input.
    static void PickDevice(VLayerNode& node, VDeviceNode* device, std::size_t pin = 0)
    {
        static_cast<VDeviceInput*>(node.inputs[pin])->reference.SetSilently(device);
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<SceneRoot> scene;
    vxtest::LogCapture log;
    int64_t frame = 1000;
    // In seconds, read through the applicationElapsedSeconds hook. Adding 0.02 stands for one
    // frame of a 50 fps project.
    double clock = 100.0;
};
}

TEST_F(DeviceNodeTest, GetDeviceStatusFollowsRunningAndKeepsItsValueWithoutADevice)
{
    auto* sender = AddDevice<AudioSenderDeviceNode>();
    auto* node = Make<VGetDeviceStatusNode>(&MakeGetDeviceStatusNode);
    ASSERT_NE(node, nullptr);
    auto* streaming = static_cast<VBooleanOutput*>(node->outputs[0]);
    PickDevice(*node, sender);
    sender->Running.Set(true);
    node->Update(nullptr);
    EXPECT_TRUE(streaming->value);
    PickDevice(*node, nullptr);
    // The sender's state now contradicts the output. A node that still looked at the sender would
    // report false, so the true below can only be the kept value.
    sender->Running.Set(false);
    node->Update(nullptr);
    EXPECT_TRUE(streaming->value);  // no device: the last value stays
}

// Each step runs RefreshStatus before Update, as the failure bit is raised by Update and wiped by
// the next RefreshStatus. Checking the bits after Update therefore shows the outcome of that very
// change.
TEST_F(DeviceNodeTest, SetDeviceStatusStartsADeviceAndShowsARefusedChange)
{
    audiotest::ScopedTestAudioLayer layer;
    auto* receiver = AddDevice<AudioReceiverDeviceNode>();
    auto* node = Make<VSetDeviceStatusNode>(&MakeSetDeviceStatusNode);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->InLife && node->OutLife);
    PickDevice(*node, receiver);
    auto* streaming = static_cast<VBooleanInput*>(node->inputs[1]);
    streaming->value.SetSilently(true);
    node->RefreshStatus();
    node->Update(nullptr);
    EXPECT_TRUE(receiver->Running.Value());
    EXPECT_EQ(node->statusBits, 0u);
    // Within the second after that change the device refuses to stop.
    streaming->value.SetSilently(false);
    node->RefreshStatus();
    // The fixture's clock has not moved since the start, so this stop comes zero seconds after it
    // and falls inside the refusal period. The device keeps running and the node reports the
    // failed change.
    node->Update(nullptr);
    EXPECT_TRUE(receiver->Running.Value());
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_FailedToStartDevice));
    // No Update follows this refresh, so nothing is tried again and the bit stays cleared.
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, 0u);
}

TEST_F(DeviceNodeTest, GetAudioTakesAnAudioInputsBlockAndRefusesOtherDevices)
{
    // Declared first, so that it outlives the work done with the receiver; the receiver is
    // disabled at the end of the test while the layer still exists.
    audiotest::ScopedTestAudioLayer layer;
    layer->framesPerBlock = 480;
    auto sound = std::make_shared<vxaudio::Buffer>(48000, 1);
    // Every sample has the same value, so the check further down holds whichever stretch of the
    // sound the receiver's block was cut from.
    for (std::size_t i = 0; i < sound->Frames(); ++i) sound->Channel(0)[i] = 0.25f;
    layer->AddInput("Line", sound);
    auto* receiver = AddDevice<AudioReceiverDeviceNode>();
    receiver->Running.SetSilently(true);
    receiver->EnabledState = true;
    ASSERT_TRUE(receiver->OpenSource("Line~test:Line"));
    // Renders one step by hand instead of waiting for a running audio thread. The refresh after it
    // lets the receiver pick up what was rendered, so that NodeAudioBlock has something to give.
    receiver->PrivateContext()->RenderOffline(1);
    receiver->RefreshStatus();
    auto* sender = AddDevice<AudioSenderDeviceNode>();

    auto* node = Make<VGetAudioNode>(&MakeGetAudioNode);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Float);
    // A refused input type must leave the node able to take a proper one: the next call succeeds
    // on the same node.
    EXPECT_FALSE(node->RebuildPins(4, PinDataType_Audio));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, PinDataType_Audio));
    EXPECT_EQ(node->conversion, 4);
    // The flag marks a node that still waits for its type. Once RebuildPins has succeeded it is
    // gone, and later wires no longer reshape the pins.
    EXPECT_EQ(node->nodeFlags & NodeFlag_AdaptivePins, 0u);
    ASSERT_EQ(node->outputs.size(), 1u);
    auto* result = static_cast<VAudioBufferOutput*>(node->outputs[0]);

    PickDevice(*node, receiver);
    node->RefreshStatus();
    node->Update(nullptr);
    // The two pointers are compared, not the samples: the output shares the receiver's block
    // rather than holding a copy of it.
    ASSERT_EQ(result->buffer, receiver->NodeAudioBlock());
    EXPECT_FLOAT_EQ(result->buffer->samples.back(), 0.25f);

    PickDevice(*node, sender);
    node->RefreshStatus();
    // The refusal already shows after RefreshStatus, before any Update has tried to read audio
    // from the sender.
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDevice));
    PickDevice(*node, nullptr);
    node->RefreshStatus();
    node->Update(nullptr);
    EXPECT_EQ(result->buffer, nullptr);  // no device clears the buffer
    receiver->Disable();
}

// A saved Get audio node opens again with the pins its input type gave it and its "Converter";
// a stored converter beyond the known ones is left for the node to derive from its input.
TEST_F(DeviceNodeTest, ASavedGetAudioNodeOpensWithItsPinsAndConverter)
{
    // The first two rows write a record and read it back untouched. The third overwrites the
    // stored converter with 77, which reads as none and is then worked out from the Device input
    // by the first refresh and update.
    const struct
    {
        int32_t inputType;
        const char* storedConverter;  // null: as the node wrote it
        int32_t conversionAfterRead;
        int32_t conversionAfterUpdate;
    } rows[] = {
        {PinDataType_Device, nullptr, PinConversion_DeviceToAudio, PinConversion_DeviceToAudio},
        {PinDataType_Asset, nullptr, PinConversion_AssetToAudio, PinConversion_AssetToAudio},
        {PinDataType_Device, "77", PinConversion_None, PinConversion_DeviceToAudio},
    };
    // The catalogue says which input types the node takes, as at start-up.
    struct Catalogue
    {
        // A destructor frees the catalogue even when a failed ASSERT leaves the test early, so the
        // next test that builds one starts clean.
        ~Catalogue() { FreeNodeCatalogue(); }
    } catalogue;
    ASSERT_TRUE(BuildNodeCatalogue({}));
    for (const auto& row : rows)
    {
        auto* node = Make<VGetAudioNode>(&MakeGetAudioNode);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->RebuildPins(row.inputType, PinDataType_Audio)) << row.inputType;
        std::string text = vxtest::ObjectRecordText(*node);
        if (row.storedConverter)
        {
            const std::string key = "\"Converter\":";
            const std::size_t at = text.find(key);
            ASSERT_NE(at, std::string::npos) << text;
            // Swaps just the value after the key, up to the next comma or closing brace. The key
            // is 12 characters long, so if it is found at 100 and the comma at 113, the value
            // starts at 112, has length 1 and becomes 77.
            text.replace(at + key.size(), text.find_first_of(",}", at) - at - key.size(), row.storedConverter);
        }
        rapidjson::Document record;
        record.Parse(text.c_str());
        ASSERT_TRUE(record.IsObject()) << text;
        // Makes sure the replaced text still parses and that the key sits inside "Data"; otherwise
        // the third row would test nothing.
        ASSERT_TRUE(record.HasMember("Data") && record["Data"].HasMember("Converter")) << text;
        const uint32_t id = node->VXId();
        // The original has to go before the copy is made, because the copy is created under the
        // same id, as when a project is opened.
        RemoveObject(node);

        auto* copy = dynamic_cast<VGetAudioNode*>(CreateNodeWithId(id, record, kGetAudioNodeType, nullptr, glm::vec2(0)));
        ASSERT_NE(copy, nullptr) << text;
        ASSERT_EQ(copy->inputs.size(), 1u);
        ASSERT_EQ(copy->outputs.size(), 1u);
        EXPECT_EQ(copy->inputs[0]->DataTypeId(), row.inputType);
        EXPECT_EQ(copy->outputs[0]->DataTypeId(), PinDataType_Audio);
        if (row.inputType == PinDataType_Asset)
        {
            EXPECT_EQ(static_cast<VAssetInput*>(copy->inputs[0])->filter, kAudioAssetKind) << "audio assets only";
        }
        EXPECT_EQ(copy->nodeFlags & NodeFlag_AdaptivePins, 0u) << "the input type is settled";
        // Checked before any refresh, to tell apart what reading the record gives and what the
        // node derives later.
        EXPECT_EQ(copy->conversion, row.conversionAfterRead) << text;
        // For the row with 77 this is the step that turns none into the Device to Audio
        // conversion; for the other rows it must leave the stored conversion alone.
        copy->RefreshStatus();
        copy->Update(nullptr);
        EXPECT_EQ(copy->conversion, row.conversionAfterUpdate) << text;
        RemoveObject(copy);
    }
}

// A Get audio node just given an Asset input plays the picked sound file's samples on its
// Result at once, as the same node does after the project was saved and opened again.
TEST_F(DeviceNodeTest, AGetAudioNodeJustGivenAnAssetInputHandsOnThePickedSoundsSamples)
{
    // The catalogue says which input types the node takes, as at start-up; the assets bind
    // what asset pins learn of sound files.
    struct Catalogue
    {
        ~Catalogue() { FreeNodeCatalogue(); }
    } catalogue;
    ASSERT_TRUE(BuildNodeCatalogue({}));
    Registrar registrar;
    // Without the assets registered an asset pin would not know how to get from a picked sound to
    // its samples.
    registrar.Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    auto* sound = CreateObjectWithNewId<VAudioAsset>(std::filesystem::path("/media/theme.wav"));
    scene->DispersedAssets.Items().push_back(sound);
    // The samples are put in by hand, so the result does not depend on a sound file at that path.
    // Four frames of one channel are enough to recognise the buffer by its length.
    sound->buffer = std::make_shared<AudioBuffer>(4, 1);
    for (std::size_t f = 0; f < 4; ++f) sound->buffer->Channel(0)[f] = 0.5f;

    auto* node = Make<VGetAudioNode>(&MakeGetAudioNode);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Asset, PinDataType_Audio));
    auto* asset = dynamic_cast<VAssetInput*>(node->inputs.at(0));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->filter, kAudioAssetKind);
    asset->Pick(sound);
    node->RefreshStatus();
    node->Update(nullptr);
    auto* result = static_cast<VAudioBufferOutput*>(node->outputs.at(0));
    ASSERT_NE(result->buffer, nullptr) << "the sound reaches Result";
    // Result and asset point at the same buffer, so handing the sound on costs no copy.
    EXPECT_EQ(result->buffer, sound->SharedSamples());
    EXPECT_EQ(result->buffer->frames, 4);

    // Without an asset the Result is empty again.
    asset->Pick(nullptr);
    node->RefreshStatus();
    node->Update(nullptr);
    // The pointer has to be dropped, not merely left: a kept buffer would go on feeding the old
    // sound to whatever is wired behind Result.
    EXPECT_EQ(result->buffer, nullptr);
}

// The wanted index is split over two inputs: 3 in the first and 1 in the second give 3 + 1 * 256 =
// 259, the receiver's index.
TEST_F(DeviceNodeTest, DeviceByIndexFindsIndexPlusCollectionTimes256AndHonoursTheFilter)
{
    // A decoy: a node that ignored the collection number would look for plain 3 and find this
    // sender.
    AddDevice<AudioSenderDeviceNode>(3);
    auto* receiver = AddDevice<AudioReceiverDeviceNode>(259);
    auto* node = Make<VDeviceByIndexNode>(&MakeDeviceByIndexNode);
    ASSERT_NE(node, nullptr);
    auto* filter = static_cast<VIntegerInput*>(node->inputs[2]);
    EXPECT_EQ(filter->mode.Value(), 1);
    // Position 0 means no filter and the remaining 40 entries are device types. The filter's value
    // is a position in this list, not a device type id.
    ASSERT_EQ(filter->labels.Items().size(), 41u);
    EXPECT_EQ(filter->labels.Items()[0], "No filter");
    EXPECT_EQ(filter->labels.Items()[6], "Audio input");
    static_cast<VIntegerInput*>(node->inputs[0])->value.SetSilently(3);
    static_cast<VIntegerInput*>(node->inputs[1])->value.SetSilently(1);
    auto* out = static_cast<VDeviceOutput*>(node->outputs[0]);

    struct Case
    {
        int32_t filter;
        VDeviceNode* found;
        uint32_t status;
    };
    // The same receiver is searched for three times: unfiltered, with the matching filter and with
    // another one. The mismatch comes last, after two hits, so a null output also shows that the
    // earlier find was cleared.
    const Case cases[] = {{0, receiver, 0}, {6, receiver, 0}, {5, nullptr, NodeStatus_IncompatibleDataType}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filter);
        filter->value.SetSilently(c.filter);
        node->RefreshStatus();
        node->Update(nullptr);
        EXPECT_EQ(out->object, c.found);
        EXPECT_EQ(node->statusBits, c.status);
    }
    // An older project's "Filter" is a device type id.
    rapidjson::Document doc;
    // The id is translated to its list position, here 10004 to 5.
    doc.Parse(R"({"Filter":10004})");
    node->ReadData(doc);
    EXPECT_EQ(filter->value.Value(), 5);
    // An id that matches no entry falls back to 0, no filter, and replaces the 5 left by the read
    // before.
    doc.Parse(R"({"Filter":42})");
    node->ReadData(doc);
    EXPECT_EQ(filter->value.Value(), 0);
}

TEST_F(DeviceNodeTest, GetTimecodeShowsTheReceivedTimecodeOrItsSmoothedClock)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->AddInput("LTC", nullptr);
    auto* receiver = AddDevice<AudioReceiverDeviceNode>();
    receiver->ParseLTC.SetSilently(true);
    receiver->Running.SetSilently(true);
    receiver->EnabledState = true;
    ASSERT_TRUE(receiver->OpenSource("LTC~test:LTC"));
    LTCDecoderNode& decoder = *receiver->Decoder();
    receiver->RefreshStatus();
    // Feeds one whole second, 1:00:00 frames 0 to 24, and then the roll to frame 0 of the next
    // second. Frame 24 being the last before the roll is what marks this as 25 fps timecode.
    for (int f = 0; f < 25; ++f) decoder.AcceptDecoded(1, 0, 0, f);
    decoder.AcceptDecoded(1, 0, 1, 0);
    // The decoder is filled directly, so the receiver needs this update before the node can read
    // the new timecode from it.
    receiver->Update(nullptr);

    auto* node = Make<VGetTimecodeNode>(&MakeGetTimecodeNode);
    ASSERT_NE(node, nullptr);
    PickDevice(*node, receiver);
    auto* out = static_cast<VXTimeCodeOutput*>(node->outputs[0]);
    node->Update(nullptr);
    EXPECT_TRUE(out->value == (timecodeHMSF{1, 0, 1, 0}));

    // Interpolated at a 50 fps project from 25 fps timecode: one project frame per 1/50 s.
    SetProjectTimecodeRate(50.0f);
    // The first interpolated run happens at an unchanged clock, so it gives the received timecode
    // itself. It is the base the next two runs count on from.
    static_cast<VBooleanInput*>(node->inputs[1])->value.SetSilently(true);
    node->Update(nullptr);
    EXPECT_TRUE(out->value == (timecodeHMSF{1, 0, 1, 0}));
    // The decoder gets no new frame from here on. The output advances by the clock alone: 0.02 s
    // times 50 fps is one frame, so frame 0 becomes 1 and then 2.
    clock += 0.02;
    node->Update(nullptr);
    EXPECT_TRUE(out->value == (timecodeHMSF{1, 0, 1, 1}));
    clock += 0.02;
    node->Update(nullptr);
    EXPECT_TRUE(out->value == (timecodeHMSF{1, 0, 1, 2}));
    EXPECT_FALSE(out->negative);

    // A device without timecode leaves the output as it was.
    auto* sender = AddDevice<AudioSenderDeviceNode>();
    // The sender carries no timecode. The last value, frame 2 of 1:00:01, has to survive the
    // update instead of dropping to zero.
    PickDevice(*node, sender);
    node->Update(nullptr);
    EXPECT_TRUE(out->value == (timecodeHMSF{1, 0, 1, 2}));
    receiver->Disable();
}

// Works on the interpolator alone, with the time passed in as an argument, so no fixture is
// needed. The first four arguments are hours, minutes, seconds and frames, the fifth is the
// timecode's frame rate, and t receives the smoothed time in seconds.
TEST(TimecodeInterpolator, RunsOnBetweenFramesSnapsBackOnAJumpAndStopsWhenFramesStop)
{
    TimecodeInterpolator interpolator;
    double t = 0.0, now = 10.0;
    // With a rate of 0 a frame number cannot be turned into seconds, so the run reports failure.
    EXPECT_FALSE(interpolator.Run(0, 0, 1, 0, 0, 0, 50.0, now, t));  // no rate
    ASSERT_TRUE(interpolator.Run(0, 0, 1, 0, 25, 1, 50.0, now, t));
    EXPECT_DOUBLE_EQ(t, 1.0);
    now += 0.02;
    ASSERT_TRUE(interpolator.Run(0, 0, 1, 0, 25, 1, 50.0, now, t));
    // The received frame is the same as before, and the 0.02 s come from the clock: 1.0 + 0.02.
    EXPECT_NEAR(t, 1.02, 1e-9);
    now += 0.02;
    ASSERT_TRUE(interpolator.Run(0, 0, 1, 1, 25, 1, 50.0, now, t));
    // Here both sources agree: second 1 plus frame 1 of 25 is 1.04, and the clock has also
    // advanced 0.04 s since the start. A new frame that fits must not make the time jump.
    EXPECT_NEAR(t, 1.04, 1e-9);
    // A jump of five seconds: this run still shows the smooth clock, the next rebases.
    now += 0.02;
    ASSERT_TRUE(interpolator.Run(0, 0, 6, 0, 25, 1, 50.0, now, t));
    EXPECT_NEAR(t, 1.06, 1e-9);
    now += 0.02;
    ASSERT_TRUE(interpolator.Run(0, 0, 6, 1, 25, 1, 50.0, now, t));
    // The rebase takes the timecode of this run: 6 seconds plus 1/25 is 6.04. Continuing the old
    // clock would have given 1.08.
    EXPECT_NEAR(t, 6.04, 1e-9);
    // Twelve runs in a row without a new frame: invalid.
    int valid = 0;
    // The frame stays at 6 seconds, frame 1, as in the run before the loop. Eleven repeats are
    // bridged by the clock and the twelfth gives up, so a stopped source does not run on forever.
    for (int i = 0; i < 12; ++i)
    {
        now += 0.02;
        valid += interpolator.Run(0, 0, 6, 1, 25, 1, 50.0, now, t) ? 1 : 0;
    }
    EXPECT_EQ(valid, 11);
}

TEST_F(DeviceNodeTest, KeyListMapsLettersAndArrowsToTheirKeyCodes)
{
    struct Case
    {
        int32_t position, code;
    };
    // Positions 0 to 25 are the letters a to z as character codes 97 to 122, and 26 to 29 are the
    // arrows as 273 to 276. Positions outside the list are clamped to its ends: -4 acts as 0 and
    // 31 as 29.
    const Case cases[] = {{0, 97}, {25, 122}, {26, 273}, {29, 276}, {-4, 97}, {31, 276}};
    for (const Case& c : cases) EXPECT_EQ(KeyDownKeyCode(c.position), c.code) << c.position;
    auto* node = Make<VKeyDownNode>(&MakeKeyDownNode);
    ASSERT_NE(node, nullptr);
    auto* key = static_cast<VIntegerInput*>(node->inputs[0]);
    // 26 letters and 4 arrows. The labels must stay in the same order as the codes, since the pin
    // stores just the position.
    EXPECT_EQ(key->labels.Items().size(), 30u);
    EXPECT_EQ(key->labels.Items()[29], "Left");
    ASSERT_EQ(node->outputs.size(), 2u);
    EXPECT_EQ(node->outputs[0]->DataTypeId(), PinDataType_Lifeline);
    rapidjson::Document doc;
    // The stored "Index" is a position in the key list, not a key code, and goes to the pin as it
    // is.
    doc.Parse(R"({"Index":27})");
    node->ReadData(doc);
    EXPECT_EQ(key->value.Value(), 27);
}

TEST_F(DeviceNodeTest, SendPJLinkCommandNeedsATwinAndAValidCommand)
{
    auto* node = Make<VXSendPJLinkCommandNode>(&MakeSendPJLinkCommandNode);
    ASSERT_NE(node, nullptr);
    // A new node carries this bit before its first refresh. RefreshStatus then works out the state
    // afresh, and at the end of the test an empty projector input yields no bits at all.
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleObject));  // no projector yet
    EXPECT_STREQ(PJLinkCommandText(0), "%1POWR 1\r");
    EXPECT_STREQ(PJLinkCommandText(13), "%2FREZ 0\r");
    // The table ends at position 13, in step with the 14 labels. Null marks a command outside it,
    // and callers have to check for that before using the text.
    EXPECT_EQ(PJLinkCommandText(14), nullptr);
    auto* command = static_cast<VIntegerInput*>(node->inputs[1]);
    EXPECT_EQ(command->labels.Items().size(), 14u);
    EXPECT_EQ(command->labels.Items()[6], "VideoAndAudioMuteOn");
    EXPECT_FLOAT_EQ(command->widgetWidth, 150.0f);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, 0u);  // no projector chosen: nothing to say
}

TEST_F(DeviceNodeTest, CameraPropertiesOfAProjectorAndOnlyTheTickedPartsApplied)
{
    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    // Get camera properties takes the place from the world matrix, so the matrix has to be brought
    // up to date with the position given to the constructor first.
    projector->UpdateWorldMatrix();
    auto* canvas = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    canvas->Type = ViewportActorType_None;  // stands for any stage object that has no camera
    // The nodes learn through this hook what kind of stage object they were given. It is global,
    // so each test that sets it empties it again at the end.
    GetStagePinLinks().actorType = [](ViewportActor* actor) { return actor->Type; };

    auto* get = Make<VGetCapturePropertiesNode>(&MakeGetCapturePropertiesNode);
    ASSERT_NE(get, nullptr);
    static_cast<VFullElementInput*>(get->inputs[0])->reference.SetSilently(projector);
    get->Update(nullptr);
    const CaptureProperties got = static_cast<VCapturePropertiesOutput*>(get->outputs[0])->value;
    EXPECT_FLOAT_EQ(got.position[0], 1.0f);
    EXPECT_FLOAT_EQ(got.position[2], 3.0f);
    EXPECT_FLOAT_EQ(got.fieldOfView, projector->HFov.Value());
    // The focus distance is derived as the middle of the clipping range: near 1 and far 101, for
    // instance, would give 1 + 100 / 2 = 51.
    EXPECT_FLOAT_EQ(got.focusDistance, projector->Camera.nearClip + (projector->Camera.farClip - projector->Camera.nearClip) / 2);

    auto* set = Make<VSetCapturePropertiesNode>(&MakeSetCapturePropertiesNode);
    ASSERT_NE(set, nullptr);
    // A new node applies everything: six parts with one bit each, 1 + 2 + 4 + 8 + 16 + 32 = 63.
    EXPECT_EQ(set->AppliedMask(), 63u);
    // Only "FOV" ticked: mask 4.
    for (std::size_t i = 3; i < set->inputs.size(); ++i)
        if (auto* flag = dynamic_cast<VBooleanInput*>(set->inputs[i])) flag->value.SetSilently(set->inputs[i]->name == "FOV");
    // Each tick stands for one bit of the mask, and "FOV" is the third.
    EXPECT_EQ(set->AppliedMask(), 4u);
    static_cast<VFullElementInput*>(set->inputs[0])->reference.SetSilently(projector);
    CaptureProperties wanted = got;
    // Changed along with the field of view although position is not ticked. The projector staying
    // at x = 1 shows that the mask, and not a comparison of values, decides what is written.
    wanted.position[0] = 9.0f;
    wanted.fieldOfView = 50.0f;
    static_cast<VCapturePropertiesInput*>(set->inputs[1])->value = wanted;
    set->RefreshStatus();
    set->Update(nullptr);
    EXPECT_FLOAT_EQ(projector->HFov.Value(), 50.0f);
    EXPECT_FLOAT_EQ(projector->Position.Value().x, 1.0f);

    static_cast<VFullElementInput*>(set->inputs[0])->reference.SetSilently(canvas);
    set->RefreshStatus();
    // The projector was accepted by the same input a moment ago. Swapping the reference and
    // refreshing is enough to raise the bit; no update is needed.
    EXPECT_EQ(set->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleObject));
    static_cast<VFullElementInput*>(get->inputs[0])->reference.SetSilently(canvas);
    static_cast<VCapturePropertiesOutput*>(get->outputs[0])->value = CaptureProperties{};
    get->Update(nullptr);
    EXPECT_FLOAT_EQ(static_cast<VCapturePropertiesOutput*>(get->outputs[0])->value.position[0], 0.0f);  // nothing

    rapidjson::Document doc;
    // The stored number is spread over the ticks again: 3 is 1 + 2, so the first two parts are on
    // and "FOV", which was ticked before, is off.
    doc.Parse(R"({"Applied":3})");
    set->ReadData(doc);
    EXPECT_EQ(set->AppliedMask(), 3u);
    GetStagePinLinks().actorType = nullptr;
}

// The rotation travels as a quaternion x, y, z, w: what Get camera properties reads off one
// projector, Set camera properties with only "Rotation" ticked puts on another, leaving its
// place and lens as they were.
TEST_F(DeviceNodeTest, CameraPropertiesCarryTheRotationAndOnlyTheRotationWhenOnlyItIsTicked)
{
    GetStagePinLinks().actorType = [](ViewportActor* actor) { return actor->Type; };
    auto* source = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    // The axis leans away from all three coordinate axes, so x, y, z and w are all non-zero and
    // differ. Components handed over in the wrong order would give another rotation and fail the
    // checks.
    const glm::quat turned = glm::angleAxis(glm::radians(40.0f), glm::normalize(glm::vec3(0.2f, 1.0f, 0.1f)));
    source->Rotation.SetSilently(turned);
    source->UpdateWorldMatrix();
    auto* target = CreateObjectWithNewId<VProjector>(glm::vec3(-4.0f, 0.5f, 6.0f), 2);
    target->UpdateWorldMatrix();
    const float targetFov = target->HFov.Value();

    auto* get = Make<VGetCapturePropertiesNode>(&MakeGetCapturePropertiesNode);
    ASSERT_NE(get, nullptr);
    static_cast<VFullElementInput*>(get->inputs[0])->reference.SetSilently(source);
    get->Update(nullptr);
    const CaptureProperties got = static_cast<VCapturePropertiesOutput*>(get->outputs[0])->value;
    // The glm constructor takes w first, while the properties store it last, hence index 3 in
    // front.
    const glm::quat read(got.rotation[3], got.rotation[0], got.rotation[1], got.rotation[2]);
    // A quaternion and its negative describe the same rotation, so the dot product of two equal
    // rotations is 1 or -1. The absolute value accepts both.
    EXPECT_NEAR(std::fabs(glm::dot(read, turned)), 1.0f, 1e-5f) << "the source's own rotation";

    auto* set = Make<VSetCapturePropertiesNode>(&MakeSetCapturePropertiesNode);
    ASSERT_NE(set, nullptr);
    // Inputs that are not ticks fail the cast and are passed over, so the loop can run over the
    // whole list.
    for (VNodeInput* pin : set->inputs)
        if (auto* flag = dynamic_cast<VBooleanInput*>(pin)) flag->value.SetSilently(pin->name == "Rotation");
    EXPECT_EQ(set->AppliedMask(), 2u);
    static_cast<VFullElementInput*>(set->inputs[0])->reference.SetSilently(target);
    CaptureProperties wanted = got;
    // The field of view is made to differ from the target's by 20 degrees, and the position in the
    // record is the source's. Any part applied without its tick would therefore be seen.
    wanted.fieldOfView = targetFov + 20.0f;
    static_cast<VCapturePropertiesInput*>(set->inputs[1])->value = wanted;
    set->RefreshStatus();
    set->Update(nullptr);
    EXPECT_NEAR(std::fabs(glm::dot(target->Rotation.Value(), turned)), 1.0f, 1e-5f);
    // An exact comparison is right here: the position is not written at all, so no rounding can
    // come in.
    EXPECT_EQ(target->Position.Value(), glm::vec3(-4.0f, 0.5f, 6.0f));
    EXPECT_FLOAT_EQ(target->HFov.Value(), targetFov);
    GetStagePinLinks().actorType = nullptr;
}

// A world matrix that cannot be taken apart (a camera flattened to nothing along one axis)
// still gives defined properties: the place the matrix carries and no turn, with the lens as
// it stands, rather than whatever the decomposition left unwritten.
TEST_F(DeviceNodeTest, CameraPropertiesOfAFlattenedProjectorGiveItsPlaceAndNoTurn)
{
    GetStagePinLinks().actorType = [](ViewportActor* actor) { return actor->Type; };
    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    // The matrix is replaced in the loop below; this call just gives the projector a regular state
    // to begin with.
    projector->UpdateWorldMatrix();
    auto* get = Make<VGetCapturePropertiesNode>(&MakeGetCapturePropertiesNode);
    ASSERT_NE(get, nullptr);
    static_cast<VFullElementInput*>(get->inputs[0])->reference.SetSilently(projector);
    const glm::quat turned = glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // One axis flattened, all three, and another axis with the remaining two scaled by 2. Each
    // makes the determinant 0, so no rotation can be recovered from the matrix.
    for (const glm::vec3 flattened : {glm::vec3(1.0f, 0.0f, 1.0f), glm::vec3(0.0f), glm::vec3(2.0f, 2.0f, 0.0f)})
    {
        SCOPED_TRACE(testing::Message() << flattened.x << " " << flattened.y << " " << flattened.z);
        // The matrix is written directly. Scaling acts first and the translation last, so the zero
        // wipes out an axis but leaves 1, 2, 3 intact in the last column, from where the place can
        // still be read.
        projector->WorldMatrix = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) *
                                                glm::mat4_cast(turned),
                                            flattened);
        // Whatever an earlier run left is overwritten.
        CaptureProperties& out = static_cast<VCapturePropertiesOutput*>(get->outputs[0])->value;
        // No proper result contains 77, so a component that Update leaves unwritten shows up at
        // once, on the second and third pass too.
        out.position[0] = out.position[1] = out.position[2] = 77.0f;
        out.rotation[0] = out.rotation[1] = out.rotation[2] = out.rotation[3] = 77.0f;
        get->Update(nullptr);
        EXPECT_EQ(out.position[0], 1.0f);
        EXPECT_EQ(out.position[1], 2.0f);
        EXPECT_EQ(out.position[2], 3.0f);
        EXPECT_EQ(out.rotation[0], 0.0f);
        EXPECT_EQ(out.rotation[1], 0.0f);
        EXPECT_EQ(out.rotation[2], 0.0f);
        // 0, 0, 0, 1 is the quaternion for no turn. The 30 degree turn built into the matrix is
        // given up on purpose rather than estimated.
        EXPECT_EQ(out.rotation[3], 1.0f);
        EXPECT_FLOAT_EQ(out.fieldOfView, projector->HFov.Value());
        // The lens values come from the projector itself, not from its matrix, so they stay right
        // however badly the matrix is damaged.
        EXPECT_FLOAT_EQ(out.nearClip, projector->Camera.nearClip);
    }
    GetStagePinLinks().actorType = nullptr;
}

namespace
{
// Counts the runs a lifeline gives it.
class CountingNode : public VLayerNode
{
public:
    // The lifeline input has to be made here, because Wire connects to InLife without checking it
    // for null.
    explicit CountingNode(uint32_t id) : VLayerNode(id, 4, glm::vec2(0.0f)) { CreateInLife(); }
    void Update(VLayerNode*) override { ++updates; }
    int updates = 0;
};

// A connection is recorded at both ends, so both calls are needed. The output finds its targets
// through its own list, and the input knows its source.
void Wire(VNodeOutput* from, VLayerNode* to)
{
    from->AddConnection(to->InLife);
    to->InLife->Connect(from);
}

// One Dear ImGui frame with the key held or not and Shift as given, then the node's update.
void KeyFrame(VLayerNode& node, int code, bool down, bool shift, std::vector<CountingNode*> counters)
{
    // The key state has to be in place before NewFrame, because that call works out from it how
    // long each key has been held. The node's update in turn has to run between NewFrame and
    // EndFrame.
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.KeysDown[code] = down;
    // Shift is passed through the program's own global, not through Dear ImGui's modifier state.
    IsShiftDown = shift;
    ImGui::NewFrame();
    // A node marked as having run is not run again in the same frame. Without this reset a counter
    // would stop at its first run and later presses would go unseen.
    for (CountingNode* c : counters) c->ranThisFrame = false;
    node.Update(nullptr);
    ImGui::EndFrame();
}
}

TEST_F(DeviceNodeTest, KeyUpDownFiresOnPressAndReleaseButNotWithShiftHeld)
{
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    // Keeps Dear ImGui from reading or writing a settings file during the tests.
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Builds the font atlas. NewFrame insists on a built atlas, and no renderer is there to do it;
    // the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    auto* node = Make<VKeyDownNode>(&MakeKeyDownNode);
    ASSERT_NE(node, nullptr);
    // Position 29 in the key list is key code 276, the code the frames below press.
    static_cast<VIntegerInput*>(node->inputs[0])->value.SetSilently(29);  // "Left"
    auto* down = CreateObjectWithNewId<CountingNode>();
    auto* up = CreateObjectWithNewId<CountingNode>();
    Wire(node->outputs[0], down);
    Wire(node->outputs[1], up);
    const std::vector<CountingNode*> counters{down, up};

    // A first frame with the key up gives the next one a clear edge from up to down.
    KeyFrame(*node, 276, false, false, counters);
    KeyFrame(*node, 276, true, false, counters);
    EXPECT_EQ(down->updates, 1);
    KeyFrame(*node, 276, true, false, counters);  // held, within the repeat delay
    EXPECT_EQ(down->updates, 1);
    // The release runs the second output once. The first output's counter is left at 1.
    KeyFrame(*node, 276, false, false, counters);
    EXPECT_EQ(up->updates, 1);
    // With Shift held neither edge fires.
    KeyFrame(*node, 276, true, true, counters);
    // A press and a release with Shift held: both edges do occur in Dear ImGui, yet both counters
    // stay where they were.
    KeyFrame(*node, 276, false, true, counters);
    EXPECT_EQ(down->updates, 1);
    EXPECT_EQ(up->updates, 1);
    // Another key does nothing.
    KeyFrame(*node, 97, true, false, counters);
    // Key code 97 is the letter a, while the node is set to the left arrow.
    KeyFrame(*node, 97, false, false, counters);
    EXPECT_EQ(down->updates, 1);
    IsShiftDown = false;
    ImGui::DestroyContext(imgui);
}

// A held key fires Down again at the key-repeat rate and Up once when it is let go; while a
// text field of the editor is being typed into, the key is the field's and fires nothing.
TEST_F(DeviceNodeTest, KeyUpDownRepeatsWhileHeldAndLeavesKeysToAFieldBeingEdited)
{
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    // Delay and rate are set explicitly so that the number of repeats can be worked out below,
    // whatever the library's defaults are.
    io.KeyRepeatDelay = 0.1f;
    io.KeyRepeatRate = 0.05f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    auto* node = Make<VKeyDownNode>(&MakeKeyDownNode);
    ASSERT_NE(node, nullptr);
    static_cast<VIntegerInput*>(node->inputs[0])->value.SetSilently(0);  // "a"
    auto* down = CreateObjectWithNewId<CountingNode>();
    auto* up = CreateObjectWithNewId<CountingNode>();
    Wire(node->outputs[0], down);
    Wire(node->outputs[1], up);
    char text[32] = "";
    // One frame: the node's update, then the editor's window with a text field (focused on
    // request), as the program draws after its update.
    auto frame = [&](bool keyDown, bool focusField, bool showField) {
        // Fifty frames make a second here, so a repeat falls on about every second or third frame.
        io.DeltaTime = 0.02f;
        io.KeysDown[97] = keyDown;
        ImGui::NewFrame();
        // Lets both counters be run again in this frame; otherwise the repeats would not be
        // counted.
        down->ranThisFrame = up->ranThisFrame = false;
        // The node runs before the field is drawn, so it sees the field's activity from the frame
        // before.
        node->Update(nullptr);
        if (showField)
        {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("Editor");
            if (focusField) ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##field", text, sizeof text);
            ImGui::End();
        }
        ImGui::EndFrame();
    };

    frame(false, false, false);
    for (int i = 0; i < 30; ++i) frame(true, false, false);  // 0.6 s held
    // The press and about one repeat per 0.05 s after the first 0.1 s.
    EXPECT_GE(down->updates, 8);
    EXPECT_LE(down->updates, 12);
    EXPECT_EQ(up->updates, 0);
    // One release gives one Up, however many times Down was repeated.
    frame(false, false, false);
    EXPECT_EQ(up->updates, 1);

    // A field being edited takes the key.
    const int downs = down->updates;
    // Asking for focus takes effect with a delay, so a second frame with the field follows before
    // the key is pressed.
    frame(false, true, true);
    frame(false, false, true);
    // If the field had not become active, the checks below would prove nothing, so the test stops
    // here in that case.
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    frame(true, false, true);
    frame(true, false, true);
    // The release belongs to the field as well: Up must not fire for a press the node never acted
    // on.
    frame(false, false, true);
    EXPECT_EQ(down->updates, downs);
    EXPECT_EQ(up->updates, 1);
    ImGui::DestroyContext(imgui);
}

TEST_F(DeviceNodeTest, SendPJLinkCommandSendsToTheTwinAndRefusesCommandsOutsideTheTable)
{
    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    GetStagePinLinks().actorType = [](ViewportActor* actor) { return actor->Type; };
    std::vector<std::pair<uint32_t, int32_t>> sent;
    bool twin = false;
    // Both lambdas hold references to locals of this test, twin and sent, which is why the links
    // are emptied before the test returns.
    GetPJLinkNodeLinks().hasTwin = [&](uint32_t) { return twin; };
    GetPJLinkNodeLinks().sendCommand = [&](uint32_t id, int32_t command) { sent.emplace_back(id, command); };

    auto* node = Make<VXSendPJLinkCommandNode>(&MakeSendPJLinkCommandNode);
    ASSERT_NE(node, nullptr);
    static_cast<VFullElementInput*>(node->inputs[0])->reference.SetSilently(projector);
    node->RefreshStatus();
    // The projector itself is accepted; what is missing is its twin. Switching the flag and
    // refreshing clears the bit without touching the node's inputs.
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_MissingPjlinkTwin));
    twin = true;
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, 0u);
    auto* command = static_cast<VIntegerInput*>(node->inputs[1]);
    command->value.SetSilently(3);
    node->Update(nullptr);
    ASSERT_EQ(sent.size(), 1u);
    // The command goes out as the projector's object id and the position in the command table, not
    // as the command text.
    EXPECT_EQ(sent[0], (std::pair<uint32_t, int32_t>{projector->VXId(), 3}));
    // 14 is the first position past the table. Update has to stop before sendCommand, so the
    // number of sent commands stays at 1, and it leaves both a log line and a status bit behind.
    command->value.SetSilently(14);
    node->Update(nullptr);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_NE(log.Text().find("Invalid command"), std::string::npos);
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_InvalidInputOutput));

    // The reference stays the same and the object's type changes under it. The node has to ask for
    // the type anew at each refresh instead of remembering its first answer.
    projector->Type = ViewportActorType_Thrower;
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleObject));
    GetPJLinkNodeLinks() = {};
    GetStagePinLinks().actorType = nullptr;
}

TEST_F(DeviceNodeTest, DeviceImagesComeOnlyFromCameraDevices)
{
    // No camera device class answers yet: every device, or none, releases the image.
    auto* sender = AddDevice<AudioSenderDeviceNode>();
    // This node serves merely to supply a Device input for the conversion; its own audio output
    // plays no part.
    auto* holder = Make<VGetAudioNode>(&MakeGetAudioNode);
    ASSERT_TRUE(holder->RebuildPins(PinDataType_Device, PinDataType_Audio));
    PickDevice(*holder, sender);
    // The output lives on the stack and is passed to the conversion directly; it is not entered in
    // the node's list of outputs.
    VCVMatOutput image("Image", holder);
    image.image->create(4, 4, CV_8UC4);
    // The top of the counter's range, so that the next step shows the wrap to 0.
    image.changeCounter = 255;
    EXPECT_FALSE(ConvertPinValue(holder->inputs[0], &image, PinConversion_DeviceToOpenCV));
    EXPECT_TRUE(image.image->empty());
    EXPECT_EQ(image.changeCounter, 0);  // advanced, wrapping from 255
    // The counter tells readers that the image changed. Releasing an image that is already empty
    // is no change, so it must not advance again.
    EXPECT_FALSE(ConvertPinValue(holder->inputs[0], &image, PinConversion_DeviceToOpenCV));
    EXPECT_EQ(image.changeCounter, 0);  // already empty: unchanged

    // A camera device hands its image and counter over.
    GetStagePinLinks().deviceImage = [](VDeviceNode*, cv::Mat& out, int32_t& counter) {
        // Two rows and three columns; unequal sides make sure that rows and columns cannot be
        // mixed up unnoticed.
        out = cv::Mat(2, 3, CV_8UC4, cv::Scalar(1, 2, 3, 4));
        counter = 7;
        return true;
    };
    EXPECT_TRUE(ConvertPinValue(holder->inputs[0], &image, PinConversion_DeviceToOpenCV));
    EXPECT_EQ(image.image->cols, 3);
    // On success the counter is taken over from the device as it is, not advanced from the
    // output's own 0.
    EXPECT_EQ(image.changeCounter, 7);
    GetStagePinLinks().deviceImage = nullptr;
    // One source type with three different targets: the target decides which of the device
    // conversions is chosen.
    EXPECT_EQ(GetPinConversion(18, 8, 0), PinConversion_DeviceToOpenCV);
    EXPECT_EQ(GetPinConversion(18, 15, 0), PinConversion_DeviceToAudio);
    EXPECT_EQ(GetPinConversion(18, 7, 0), PinConversion_DeviceToTexture);
}

// Device by index's body button opens the index manager window.
TEST_F(DeviceNodeTest, DeviceByIndexsButtonOpensTheIndexManagerWindow)
{
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    std::vector<int> shown;
    // The hook keeps a reference to the local list, so it is removed before the test ends.
    SetShowToolWindowHook([&shown](int index) { shown.push_back(index); });
    auto* node = Make<VDeviceByIndexNode>(&MakeDeviceByIndexNode);
    ASSERT_NE(node, nullptr);
    // The node is drawn without the window that would normally lay it out, so the width its body
    // gets is set by hand.
    node->contentWidth = 200.0f;
    // Outside the window, because the button's place is not known until it has been drawn once.
    ImVec2 centre{-1, -1};
    // A click takes four frames: the first finds the button, the second hovers over it, the third
    // presses and the fourth releases. A Dear ImGui button answers to the release.
    for (bool down : {false, false, true, false})
    {
        io.MousePos = centre;
        io.MouseDown[0] = down;
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        // NoMove keeps the press from dragging the window, and the fixed position and size keep
        // the button in place from frame to frame.
        ImGui::Begin("Node body", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        node->DrawNodeUi();
        // Reads the rectangle of the item drawn last, so this relies on the button being the last
        // thing DrawNodeUi draws. The centre is used as the mouse position of the next frame.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        ImGui::End();
        ImGui::EndFrame();
    }
    SetShowToolWindowHook(nullptr);
    // Comparing the whole list checks two things: the right window was asked for, and it was asked
    // for once in the four frames.
    EXPECT_EQ(shown, std::vector<int>{kIndexManagerWindow});
    ImGui::DestroyContext(imgui);
}

// An older project's "Inter" of Get timecode time: only the JSON literal true turns Interpolate
// on, any other value turns it off, and a record without the key leaves it as it was.
TEST_F(DeviceNodeTest, GetTimecodeReadsAnOlderRecordsInterpolateFlag)
{
    auto* node = Make<VGetTimecodeNode>(&MakeGetTimecodeNode);
    ASSERT_NE(node, nullptr);
    auto* interpolate = static_cast<VBooleanInput*>(node->inputs[1]);
    struct Case
    {
        const char* json;
        bool before, after;
    };
    // The first three cases start from the opposite of the expected value, so the read must really
    // write it. The number 1 counts as off although it is not zero. The missing key is tried from
    // both states, to tell keeping from setting.
    for (const Case& c : {Case{R"({"Inter": true})", false, true}, Case{R"({"Inter": false})", true, false},
                          Case{R"({"Inter": 1})", true, false}, Case{R"({})", true, true}, Case{R"({})", false, false}})
    {
        interpolate->value.SetSilently(c.before);
        rapidjson::Document doc;
        doc.Parse(c.json);
        node->ReadData(doc);
        EXPECT_EQ(interpolate->value.Value(), c.after) << c.json << " from " << c.before;
    }
}

// A Set audio node whose input type was chosen keeps that choice through the project file: read
// back, it no longer waits for a type, so the editor's next wire or "Recreate node" keeps its
// Device and Audio pins (and their wires) instead of rebuilding them. One never typed still
// waits. Its device check takes only an NDI sender.
TEST_F(DeviceNodeTest, ASavedSetAudioNodeKeepsItsChosenPinsAndTakesOnlyAnNdiSender)
{
    struct Catalogue
    {
        ~Catalogue() { FreeNodeCatalogue(); }
    } catalogue;
    ASSERT_TRUE(BuildNodeCatalogue({}));
    auto* ndiSender = AddDevice<NDISenderDeviceNode>();
    auto* audioSender = AddDevice<AudioSenderDeviceNode>();
    // The untyped round makes sure that reading a record does not settle a node that never had a
    // type chosen.
    for (const bool typed : {true, false})
    {
        auto* node = Make<VSetAudioNode>(&MakeSetAudioNode);
        ASSERT_NE(node, nullptr);
        if (typed)
        {
            ASSERT_TRUE(node->RebuildPins(PinDataType_Device, PinDataType_Audio));
        }
        const std::string text = vxtest::ObjectRecordText(*node);
        rapidjson::Document record;
        record.Parse(text.c_str());
        ASSERT_TRUE(record.IsObject()) << text;
        const uint32_t id = node->VXId();
        // Removed first, since the copy takes over its id.
        RemoveObject(node);

        auto* copy = dynamic_cast<VSetAudioNode*>(CreateNodeWithId(id, record, kSetAudioNodeType, nullptr, glm::vec2(0)));
        ASSERT_NE(copy, nullptr) << text;
        if (!typed)
        {
            EXPECT_NE(copy->nodeFlags & NodeFlag_AdaptivePins, 0u) << "still waits for its input type";
            RemoveObject(copy);
            continue;
        }
        EXPECT_EQ(copy->nodeFlags & NodeFlag_AdaptivePins, 0u) << text;
        ASSERT_EQ(copy->inputs.size(), 2u);
        EXPECT_EQ(copy->inputs[0]->DataTypeId(), PinDataType_Device);
        VNodeInput* audio = copy->inputs[1];
        EXPECT_EQ(audio->DataTypeId(), PinDataType_Audio);
        // audioPin is a second pointer to one of the inputs. It must refer to the pin made while
        // reading and not to one that was replaced.
        EXPECT_EQ(copy->audioPin, audio);
        // What the editor does with a Device wire brought to the node: the pins stay.
        EXPECT_EQ(FindPinForDataType(copy, true, PinDataType_Device, 50), copy->inputs[0]);
        ASSERT_EQ(copy->inputs.size(), 2u);
        EXPECT_EQ(copy->inputs[1], audio);

        const struct
        {
            VDeviceNode* device;
            uint32_t bits;
        } rows[] = {{nullptr, 0u}, {ndiSender, 0u}, {audioSender, uint32_t(NodeStatus_IncompatibleDevice)}};
        // No device is a normal state and raises nothing. The audio sender comes last, so its bit
        // cannot leak into the rows before it.
        for (const auto& row : rows)
        {
            PickDevice(*copy, row.device);
            copy->RefreshStatus();
            EXPECT_EQ(copy->statusBits, row.bits) << (row.device ? row.device->TypeId() : 0);
        }
        RemoveObject(copy);
    }
}

namespace
{
// A node with one output of the given type, to drag wires from.
class OneOutputNode : public VLayerNode
{
public:
    // Gives the drag a source pin of exactly the wanted type without setting up a real node for
    // each type.
    OneOutputNode(uint32_t id, int32_t dataType) : VLayerNode(id, 71, glm::vec2(0.0f)) { AddOutput(dataType, "Out"); }
};
}  // namespace

// Get audio and Set audio still waiting for their type take a wire of a type their catalogue
// entry allows dropped on their Float stand-in input: their pins are made for it and the wire
// ends at the new input. A wire of a type they do not take is refused and changes nothing.
TEST_F(DeviceNodeTest, TheAudioNodesTakeTheTypeOfAWireDroppedOnTheirStandInInput)
{
    struct Catalogue
    {
        ~Catalogue() { FreeNodeCatalogue(); }
    } catalogue;
    ASSERT_TRUE(BuildNodeCatalogue({}));
    BuildPinDataTypeTable();  // the window wires pins by their type records, as at start-up
    struct Row
    {
        int32_t node, wire;
        bool taken;
        size_t inputs, outputs;  // after the drop
    };
    const Row rows[] = {
        {kGetAudioNodeType, PinDataType_Asset, true, 1, 1},
        {kSetAudioNodeType, PinDataType_Device, true, 2, 0},
        {kGetAudioNodeType, PinDataType_Integer, false, 1, 0},
        {kSetAudioNodeType, PinDataType_Asset, false, 1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("node type " + std::to_string(row.node) + ", wire type " + std::to_string(row.wire));
        VLayerWindow window;
        VLayerNode* node = CreateNodeOfType(row.node, &window, glm::vec2(240, 0));
        auto* source = CreateObjectWithNewId<OneOutputNode>(row.wire);
        ASSERT_TRUE(node && window.AddNode(node) && window.AddNode(source));
        // Valid only until the drop: a taken wire makes the pins anew. The checks afterwards
        // therefore fetch inputs[0] again instead of using this pointer.
        VNodeInputOutput* standIn = node->inputs.at(0);
        ASSERT_EQ(standIn->DataTypeId(), PinDataType_Float);
        window.wireDrag = std::make_shared<VXDummyConnectionFarm>();
        window.wireDrag->entries.push_back({source->outputs.at(0), standIn, glm::vec2(0.0f)});
        EXPECT_EQ(window.CreateConnectionFromDrag(standIn, row.wire), row.taken);
        // The window puts some of its changes off, so they are carried out here before pins and
        // connections are counted.
        window.ApplyPendingEdits();
        ASSERT_EQ(node->inputs.size(), row.inputs);
        EXPECT_EQ(node->outputs.size(), row.outputs);
        EXPECT_EQ(node->inputs[0]->DataTypeId(), row.taken ? row.wire : PinDataType_Float);
        // A taken wire has to end at the newly made input; a settled type without the connection
        // would lose the user's wire.
        EXPECT_EQ(node->inputs[0]->IsConnected(), row.taken);
        EXPECT_EQ((node->nodeFlags & NodeFlag_AdaptivePins) == 0, row.taken);
        // The drag holds plain pointers to pins, so it is let go before the window ends with this
        // row.
        window.wireDrag.reset();
    }
}
