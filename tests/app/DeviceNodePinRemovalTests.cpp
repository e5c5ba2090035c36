// Layer nodes naming a device or an asset, in the running program: the device deleted from the
// device list leaves a Read UDP node's Device pin at "None", the asset deleted from the project
// leaves a Play video node's Asset pin empty (it named the deleted asset before), and the
// frames after it run on. Also the device list a Device pin offers and how it reads its device.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "devicenodes/DeviceControlNodes.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageObjectJson.h"
#include "stage/ViewportActor.h"
#include "stage/canvas/CanvasController.h"
#include "stage/objects/Canvas.h"
#include "texnodes/RenderTextureNode.h"
#include "logicdata/ByIndexNodes.h"
#include "logicdata/ProcessNodes.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "texnodes/TextureBridgeNodes.h"
#include "graph/pins/ObjectReferencePins.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "core/object/MasterObjectList.h"

#include <rapidjson/document.h>
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "medianodes/VVideoPlayerNode.h"
#include "graph/pins/AssetPins.h"
#include "core/object/UndoController.h"
#include "devicenodes/NetworkMessageNodes.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/audio/AudioSenderDeviceNode.h"
#include "core/util/JsonWriter.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "layers/VLayer.h"
#include "support/TestFolders.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// The running program, calling its Probe once, in the third update, when the project and its
// controllers are up.
class ThirdUpdateProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates == 3) Probe();
    }
    virtual void Probe() = 0;

    int updates = 0;
};

class DeviceNodePinRemovalProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 3) RemoveTheDevice();
        else if (updates > 3 && step >= 3 && node)
        {
            ++framesAfter;
            reference = static_cast<VDeviceInput*>(node->inputs[0])->reference.current;
        }
    }

    void RemoveTheDevice()
    {
        TimelineManager* manager = GetTimelineManager();
        DeviceController* devices = GetDeviceController();
        UndoController* undo = GetUndoController();
        if (!manager || !devices || !undo) return;
        if (!manager->GetFocusedTimeline()) manager->CreateDefaultContent();
        VXTimeline* timeline = manager->GetFocusedTimeline();
        if (!timeline) return;
        undo->BeginTransaction("Add UDP receiver");
        VDeviceNode* device = CreateDeviceNodeOfType(DeviceType_UdpReceiver, glm::vec2(0.0f));
        const bool added = device && devices->AddDevice(device);
        undo->EndTransaction(true);
        if (!added) return;
        step = 1;

        VLayer* layer = timeline->CreateLayerAt(nullptr, 0.0f, 100.0f, 0);
        node = layer ? CreateNodeOfType(kReadUdpNodeType, layer, glm::vec2(0.0f)) : nullptr;
        if (!node || !layer->AddNode(node)) return;
        auto* pin = static_cast<VDeviceInput*>(node->inputs[0]);
        pin->reference.SetSilently(device);
        before = pin->reference.current;
        step = 2;

        // The Delete of the device list.
        undo->BeginTransaction("Remove device");
        devices->RemoveDevice(device);
        undo->EndTransaction(true);
        reference = pin->reference.current;
        if (reference)
        {
            // Still naming the deleted device: taken away here, so that the run reports it
            // rather than reading freed memory in the next frame.
            pin->reference.SetSilently(nullptr);
        }
        step = 3;

        // A Play video node naming a project asset; the asset deleted from the assets window.
        AssetManager* assets = GetAssetManager();
        AssetLists* lists = GetAssetLists();
        if (!assets || !lists) return;
        VAsset* asset = CreateAssetForFile(std::filesystem::path("/tmp/no-such-clip.mp4"));
        if (!asset) return;
        lists->DispersedAssets.Items().push_back(asset);
        video = dynamic_cast<VVideoPlayerNode*>(CreateNodeOfType(kPlayVideoNodeType, layer, glm::vec2(0.0f)));
        if (!video || !layer->AddNode(video)) return;
        video->assetPin->Pick(asset);
        assetBefore = video->assetPin->reference.current;
        step = 4;
        undo->BeginTransaction("Remove asset");
        assets->RemoveAsset(asset);
        undo->EndTransaction(true);
        assetAfter = video->assetPin->reference.current;
        if (assetAfter) video->assetPin->reference.SetSilently(nullptr);
        step = 5;

        // A Set camera properties node naming a projector; the projector deleted from the stage.
        SceneRoot* root = GetSceneRoot();
        if (!root) return;
        rapidjson::Document json;
        json.Parse(R"({"Type": 4, "Name": "Projector 1"})");
        ViewportActor* projector = CreateActorFromJson(0, json);
        if (!projector || !root->AddActor(projector)) return;
        camera = CreateNodeOfType(kSetCapturePropertiesNodeType, layer, glm::vec2(0.0f));
        if (!camera || !layer->AddNode(camera)) return;
        auto* objectPin = dynamic_cast<VFullElementInput*>(camera->inputs[0]);
        if (!objectPin) return;
        objectPin->reference.SetSilently(projector);
        actorBefore = objectPin->ReferencedObject();
        step = 6;
        projector->Selected = true;
        DeleteSelectionAsUndoStep();
        actorAfter = objectPin->ReferencedObject();
        if (actorAfter) objectPin->reference.SetSilently(nullptr);
        step = 7;
    }
    VLayerNode* camera = nullptr;
    VXObject* actorBefore = nullptr;
    VXObject* actorAfter = nullptr;
    VVideoPlayerNode* video = nullptr;
    VXObject* assetBefore = nullptr;
    VXObject* assetAfter = nullptr;

    int updates = 0;
    int step = 0;
    int framesAfter = 0;
    VLayerNode* node = nullptr;
    VXObject* before = nullptr;
    VXObject* reference = nullptr;
};
} // namespace

TEST(DeviceNodePinRemoval, ADeletedDeviceOrAssetLeavesTheNodesPinsEmptyAndTheShowRunsOn)
{
    vxtest::ScopedAppFolders folders;
    DeviceNodePinRemovalProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataDevicePinRemoval_" + std::to_string(getpid()), 8), 0);
    ASSERT_GE(app.step, 3);
    EXPECT_NE(app.before, nullptr);
    EXPECT_EQ(app.reference, nullptr);
    EXPECT_GE(app.framesAfter, 3);
    ASSERT_GE(app.step, 5);
    EXPECT_NE(app.assetBefore, nullptr);
    EXPECT_EQ(app.assetAfter, nullptr);
    ASSERT_EQ(app.step, 7);
    EXPECT_NE(app.actorBefore, nullptr);
    EXPECT_EQ(app.actorAfter, nullptr);
}

// The device list a node's Device pin offers, from the running program's device list: "None",
// then the devices of the types the pin accepts (all of them when it names none), ordered by
// device type; a stored "Parent" finds its device by number or key, and none without one.
namespace
{
class DevicePickListProbe : public ThirdUpdateProbe
{
public:
    struct Made
    {
        int32_t type;
        const char* name;
    };

    void Probe() override
    {
        TimelineManager* manager = GetTimelineManager();
        DeviceController* devices = GetDeviceController();
        if (!manager || !devices) return;
        if (!manager->GetFocusedTimeline()) manager->CreateDefaultContent();
        VXTimeline* timeline = manager->GetFocusedTimeline();
        if (!timeline) return;
        // Added out of type order, two of one type.
        const Made made[] = {{DeviceType_OscReceiver, "osc"},
                             {DeviceType_AudioSender, "audio A"},
                             {DeviceType_UdpReceiver, "udp"},
                             {DeviceType_AudioSender, "audio B"},
                             {DeviceType_TcpReceiver, "tcp"}};
        for (const Made& m : made)
        {
            VDeviceNode* device = CreateDeviceNodeOfType(m.type, glm::vec2(0.0f));
            if (!device) return;
            device->Name.SetSilently(m.name);
            if (!devices->AddDevice(device)) return;
            typeOf[m.name] = m.type;
            if (std::string(m.name) == "udp") udp = device;
        }
        VLayer* layer = timeline->CreateLayerAt(nullptr, 0.0f, 100.0f, 0);
        VLayerNode* node = layer ? CreateNodeOfType(kReadUdpNodeType, layer, glm::vec2(0.0f)) : nullptr;
        if (!node || !layer->AddNode(node)) return;
        auto* pin = dynamic_cast<VDeviceInput*>(node->inputs[0]);
        if (!pin) return;
        const std::vector<int32_t> accepted[] = {{}, {DeviceType_AudioSender}, {DeviceType_OscReceiver, DeviceType_UdpReceiver}};
        for (const std::vector<int32_t>& a : accepted)
        {
            pin->acceptedDeviceTypes = a;
            pin->RebuildPickList();
            std::vector<std::string> labels;
            for (const SearchableListItem& item : pin->pickList.items) labels.push_back(item.label);
            lists.push_back(labels);
        }

        udp->SetKey("udpdevicekeyabcd");
        const char* parents[] = {"{\"Parent\": NUMBER}", "{\"Parent\": \"udpdevicekeyabcd\"}", "{}", "{\"Parent\": 4000000000}"};
        for (std::string text : parents)
        {
            if (const size_t at = text.find("NUMBER"); at != std::string::npos)
                text.replace(at, 6, std::to_string(udp->VXId()));
            pin->reference.SetSilently(udp);
            rapidjson::Document data;
            data.Parse(text.c_str());
            pin->ReadData(data);
            found.push_back(pin->reference.current == udp ? "udp" : pin->reference.current ? "other" : "none");
        }
        done = true;
    }

    bool done = false;
    VDeviceNode* udp = nullptr;
    std::map<std::string, int32_t> typeOf;
    std::vector<std::vector<std::string>> lists;
    std::vector<std::string> found;
};
} // namespace

TEST(DeviceNodePinRemoval, TheDevicePinOffersTheAcceptedDevicesByTypeAndReadsItsParentByNumberOrKey)
{
    vxtest::ScopedAppFolders folders;
    DevicePickListProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataDevicePickList_" + std::to_string(getpid()), 5), 0);
    ASSERT_TRUE(app.done);
    ASSERT_EQ(app.lists.size(), 3u);

    // Labels after "None" as device types, so that the order of two devices of one type is free.
    auto types = [&app](const std::vector<std::string>& labels) {
        std::vector<int32_t> out;
        for (size_t i = 1; i < labels.size(); ++i) out.push_back(app.typeOf.count(labels[i]) ? app.typeOf.at(labels[i]) : -1);
        return out;
    };
    struct Case
    {
        const char* name;
        std::vector<int32_t> types;
    } cases[] = {
        {"every device",
         {DeviceType_AudioSender, DeviceType_AudioSender, DeviceType_TcpReceiver, DeviceType_UdpReceiver, DeviceType_OscReceiver}},
        {"audio senders only", {DeviceType_AudioSender, DeviceType_AudioSender}},
        {"OSC and UDP receivers", {DeviceType_UdpReceiver, DeviceType_OscReceiver}},
    };
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_FALSE(app.lists[i].empty()) << cases[i].name;
        EXPECT_EQ(app.lists[i][0], "None") << cases[i].name;
        EXPECT_EQ(types(app.lists[i]), cases[i].types) << cases[i].name;
    }
    EXPECT_EQ(app.found, (std::vector<std::string>{"udp", "udp", "none", "none"}));
}

// A canvas deleted in the canvas maps window, in the running program: the Mapping, Canvas and
// Viewport-object inputs that name it and the outputs that hold it all let go of it, and undoing
// the deletion gives the inputs their canvas back. Before that, the mapping pick list offers the
// canvas under "Canvases:" and a Canvas input finds it by its key.
namespace
{
class CanvasPinRemovalProbe : public ThirdUpdateProbe
{
public:
    void Probe() override
    {
        TimelineManager* manager = GetTimelineManager();
        CanvasController* canvases = GetCanvasController();
        UndoController* undo = GetUndoController();
        if (!manager || !canvases || !undo) return;
        if (!manager->GetFocusedTimeline()) manager->CreateDefaultContent();
        VXTimeline* timeline = manager->GetFocusedTimeline();
        VLayer* layer = timeline ? timeline->CreateLayerAt(nullptr, 0.0f, 100.0f, 0) : nullptr;
        VCanvas* canvas = layer ? CreateCanvas(3) : nullptr;
        if (!canvas) return;
        canvas->Name.SetText("Stage left");
        canvas->SetKey("canvaskeyabcdefg");
        ViewportActor* actor = canvas;
        canvasId = canvas->VXId();

        VLayerNode* render = CreateNodeOfType(kRenderTextureNodeType, layer, glm::vec2(0.0f));
        VLayerNode* camera = CreateNodeOfType(kSetCapturePropertiesNodeType, layer, glm::vec2(0.0f, 200.0f));
        VLayerNode* lookup = CreateNodeOfType(kMappingByIndexNodeType, layer, glm::vec2(0.0f, 400.0f));
        if (!render || !layer->AddNode(render) || !camera || !layer->AddNode(camera) || !lookup ||
            !layer->AddNode(lookup))
            return;
        mapping = dynamic_cast<VXMappingInput*>(render->inputs[0]);
        object = dynamic_cast<VFullElementInput*>(camera->inputs[0]);
        mappingOut = dynamic_cast<VXMappingOutput*>(lookup->outputs.empty() ? nullptr : lookup->outputs[0]);
        // A Canvas input and output, as nodes of older builds carry them.
        canvasIn = dynamic_cast<VCanvasInput*>(lookup->AddInput(PinDataType_Canvas, "Canvas"));
        canvasOut = dynamic_cast<VCanvasOutput*>(lookup->AddOutput(PinDataType_Canvas, "Canvas"));
        if (!mapping || !object || !mappingOut || !canvasIn || !canvasOut) return;

        mapping->RebuildPickList();
        for (const SearchableListGroup& group : mapping->pickList.groups)
        {
            std::vector<std::string> labels;
            for (const SearchableListItem& item : group.items) labels.push_back(item.label);
            groups.emplace_back(group.name, labels);
        }
        rapidjson::Document byKey;
        byKey.Parse("{\"Parent\": \"canvaskeyabcdefg\"}");
        canvasIn->ReadData(byKey);
        foundByKey = canvasIn->ReferencedObject() == static_cast<VXObject*>(actor);

        mapping->reference.SetSilently(actor);
        object->reference.SetSilently(actor);
        canvasOut->AdoptValue(canvasIn);
        mappingOut->object = actor;
        held = {mapping->ReferencedObject(), object->ReferencedObject(), canvasIn->ReferencedObject(),
                mappingOut->HeldObject(), canvasOut->HeldObject()};

        // The canvas tree's Delete: the selected canvases go as one undo step.
        canvases->selectedCanvases = {actor};
        undo->BeginTransaction("");
        canvases->DeleteSelectedCanvases();
        undo->EndTransaction(true);
        after = {mapping->ReferencedObject(), object->ReferencedObject(), canvasIn->ReferencedObject(),
                 mappingOut->HeldObject(), canvasOut->HeldObject()};
        gone = FindObjectById(canvasId) == nullptr;

        if (!undo->Undo()) return;
        VXObject* back = FindObjectById(canvasId);
        restored = {back != nullptr && mapping->ReferencedObject() == back,
                    back != nullptr && object->ReferencedObject() == back,
                    back != nullptr && canvasIn->ReferencedObject() == back};
        done = true;
    }

    bool done = false;
    uint32_t canvasId = 0;
    VXMappingInput* mapping = nullptr;
    VFullElementInput* object = nullptr;
    VCanvasInput* canvasIn = nullptr;
    VXMappingOutput* mappingOut = nullptr;
    VCanvasOutput* canvasOut = nullptr;
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    bool foundByKey = false;
    bool gone = false;
    std::vector<VXObject*> held, after;
    std::vector<bool> restored;
};
} // namespace

TEST(DeviceNodePinRemoval, ACanvasDeletedInTheCanvasMapsLeavesEveryPinThatNamedItAndUndoGivesItBack)
{
    vxtest::ScopedAppFolders folders;
    CanvasPinRemovalProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataCanvasPinRemoval_" + std::to_string(getpid()), 5), 0);
    ASSERT_TRUE(app.done);
    ASSERT_EQ(app.groups.size(), 1u) << "a stage with one canvas and nothing else";
    EXPECT_EQ(app.groups[0].first, "Canvases:");
    EXPECT_EQ(app.groups[0].second, (std::vector<std::string>{"Stage left"}));
    EXPECT_TRUE(app.foundByKey);
    for (size_t i = 0; i < app.held.size(); ++i)
    {
        EXPECT_NE(app.held[i], nullptr) << "pin " << i;
        EXPECT_EQ(app.after[i], nullptr) << "pin " << i;
    }
    EXPECT_TRUE(app.gone);
    EXPECT_EQ(app.restored, (std::vector<bool>{true, true, true}));
}

// An audio output keeps a timeline: that timeline deleted from the timeline editor in the
// running program leaves the output naming none (its saved settings have no "Timeline"), in the
// removal's own undo step, which gives it back. The VX Object inputs of another timeline's layer
// that named the timeline, one of its sections and one of its markers are left the same way
// and get their objects back with it.
namespace
{
class KeptTimelineRemovalProbe : public ThirdUpdateProbe
{
public:
    void Probe() override
    {
        TimelineManager* manager = GetTimelineManager();
        DeviceController* devices = GetDeviceController();
        UndoController* undo = GetUndoController();
        if (!manager || !devices || !undo) return;
        if (!manager->GetFocusedTimeline()) manager->CreateDefaultContent();
        VXTimeline* first = manager->GetFocusedTimeline();
        VXTimeline* kept = first ? manager->DuplicateTimeline(first) : nullptr;
        if (!kept) return;
        const uint32_t keptId = kept->VXId();
        undo->BeginTransaction("Add audio output");
        auto* sender = dynamic_cast<AudioSenderDeviceNode*>(CreateDeviceNodeOfType(DeviceType_AudioSender, glm::vec2(0.0f)));
        const bool added = sender && devices->AddDevice(sender);
        undo->EndTransaction(true);
        if (!added) return;
        sender->Timeline.Set(kept);
        before = sender->Timeline.Value();
        // VX Object inputs of a layer in the other timeline naming the kept timeline, one of its
        // sections and one of its markers.
        VLayer* layer = first->CreateLayerAt(nullptr, 0.0f, 100.0f, 0);
        const std::vector<VXObject*> named = {kept, kept->CreateSectionAt(1.0f), kept->AddMarkerAt(2.0)};
        for (VXObject* object : named)
        {
            VLayerNode* node = layer ? CreateNodeOfType(kGetTextureNodeType, layer, glm::vec2(0.0f)) : nullptr;
            if (!object || !node || !layer->AddNode(node) || !node->RebuildPins(PinDataType_VXObject, PinDataType_Texture))
                return;
            auto* pin = dynamic_cast<VXObjectInput*>(node->inputs[0]);
            if (!pin) return;
            pin->PickValue(object);
            pins.push_back(pin);
            namedIds.push_back(object->VXId());
        }

        undo->BeginTransaction("");
        manager->RemoveTimeline(kept);
        undo->EndTransaction(true);
        after = sender->Timeline.Value();
        for (VXObjectInput* pin : pins)
        {
            pinsAfter.push_back(pin->reference.current);
            if (pin->reference.current) pin->reference.SetSilently(nullptr);
        }
        // Still naming the deleted timeline: taken away here, so that the run reports it rather
        // than reading freed memory when the output is saved.
        if (after) sender->Timeline.SetSilently(nullptr);
        JsonWriter writer(saved);
        sender->WriteDeviceJson(writer);

        undo->Undo();
        restored = sender->Timeline.Value() && sender->Timeline.Value()->VXId() == keptId;
        for (size_t i = 0; i < pins.size(); ++i)
        {
            VXObject* back = FindObjectById(namedIds[i]);
            pinsRestored.push_back(back && pins[i]->reference.current == back);
        }
    }
    VXObject* before = nullptr;
    VXObject* after = nullptr;
    std::vector<VXObjectInput*> pins;
    std::vector<uint32_t> namedIds;
    std::vector<VXObject*> pinsAfter;
    std::vector<bool> pinsRestored;
    std::string saved;
    bool restored = false;
};
} // namespace

TEST(DeviceNodePinRemoval, ADeletedTimelineLeavesTheAudioOutputThatKeptItWithNone)
{
    vxtest::ScopedAppFolders folders;
    KeptTimelineRemovalProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataKeptTimeline_" + std::to_string(getpid()), 5), 0);
    ASSERT_NE(app.before, nullptr) << "the output kept the timeline";
    EXPECT_EQ(app.after, nullptr) << "the output still names the deleted timeline";
    EXPECT_EQ(app.saved.find("Timeline"), std::string::npos) << app.saved;
    EXPECT_TRUE(app.restored) << "undo gives the output its timeline back";
    // The VX Object inputs that named the timeline, its section and its marker name none, and
    // undo gives each its object back.
    ASSERT_EQ(app.pins.size(), 3u) << "the probe did not make the three VX Object inputs";
    EXPECT_EQ(app.pinsAfter, (std::vector<VXObject*>(3, nullptr)));
    EXPECT_EQ(app.pinsRestored, (std::vector<bool>{true, true, true}));
}

// A video output deleted from its context menu in the running program leaves the layer nodes
// that named it with none: a "Get texture" node's VX Object input and a "Set video output
// state" node's own target, and a VX Object variable of the layer's own list; undoing the
// deletion gives all of them back.
namespace
{
class VideoOutputPinRemovalProbe : public ThirdUpdateProbe
{
public:
    void Probe() override
    {
        TimelineManager* manager = GetTimelineManager();
        VideoOutputController* outputs = GetVideoOutputController();
        UndoController* undo = GetUndoController();
        if (!manager || !outputs || !undo) return;
        if (!manager->GetFocusedTimeline()) manager->CreateDefaultContent();
        VXTimeline* timeline = manager->GetFocusedTimeline();
        VLayer* layer = timeline ? timeline->CreateLayerAt(nullptr, 0.0f, 100.0f, 0) : nullptr;
        if (!layer) return;
        undo->BeginTransaction("Add output");
        VideoOutput* output = outputs->AddVideoOutput(640, 480);
        undo->EndTransaction(true);
        if (!output) return;
        const uint32_t outputId = output->VXId();

        VLayerNode* texture = CreateNodeOfType(kGetTextureNodeType, layer, glm::vec2(0.0f));
        if (!texture || !layer->AddNode(texture) || !texture->RebuildPins(PinDataType_VXObject, PinDataType_Texture))
            return;
        auto* pin = dynamic_cast<VXObjectInput*>(texture->inputs[0]);
        auto* state = dynamic_cast<VSetVideoOutputStateNode*>(CreateNodeOfType(kSetVideoOutputStateNodeType, layer, glm::vec2(0.0f)));
        if (!pin || !state || !layer->AddNode(state)) return;
        // A VX Object variable of the layer's own list, for video outputs.
        if (!layer->variables || layer->variables->GroupList().empty()) layer->CreateNewLayerVariables();
        VVariableSubList* group = layer->variables && !layer->variables->GroupList().empty()
                                      ? layer->variables->GroupList().back()
                                      : nullptr;
        auto* variable = group ? dynamic_cast<VXObjectVariable*>(layer->variables->AddVariableOfType(
                                     group, VariableType_VXObject, VXType_VideoOutput))
                               : nullptr;
        if (!variable) return;
        pin->PickValue(output);
        state->TargetVideoOutput.Set(output);
        variable->Pin()->PickValue(output);
        held = {pin->reference.current, state->TargetVideoOutput.Value(), variable->Object()};

        // "Delete" of the output's menu; the frame's housekeeping removes it.
        output->DeleteRequested = true;
        outputs->RemoveMarkedOutputs();
        gone = FindObjectById(outputId) == nullptr;
        after = {pin->reference.current, state->TargetVideoOutput.Value(), variable->Object()};
        // Still naming the deleted output: taken away here, so that the run reports it rather
        // than reading freed memory in the next frame.
        pin->reference.SetSilently(nullptr);
        state->TargetVideoOutput.SetSilently(nullptr);
        variable->Pin()->reference.SetSilently(nullptr);

        undo->Undo();
        VXObject* back = FindObjectById(outputId);
        restored = {back && pin->reference.current == back,
                    back && static_cast<VXObject*>(state->TargetVideoOutput.Value()) == back,
                    back && variable->Object() == back};
    }
    std::vector<VXObject*> held, after;
    std::vector<bool> restored;
    bool gone = false;
};
} // namespace

TEST(DeviceNodePinRemoval, ADeletedVideoOutputLeavesTheNodesThatNamedItWithNoneAndUndoGivesItBack)
{
    vxtest::ScopedAppFolders folders;
    VideoOutputPinRemovalProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataVideoOutputPinRemoval_" + std::to_string(getpid()), 5), 0);
    ASSERT_EQ(app.held.size(), 3u) << "the probe did not reach the deletion";
    EXPECT_EQ(app.held, (std::vector<VXObject*>(3, app.held[0])));
    ASSERT_NE(app.held[0], nullptr);
    ASSERT_TRUE(app.gone);
    EXPECT_EQ(app.after[0], nullptr) << "the Get texture node's input still names the deleted output";
    EXPECT_EQ(app.after[1], nullptr) << "the Set video output state node still names the deleted output";
    EXPECT_EQ(app.after[2], nullptr) << "the layer's VX Object variable still names the deleted output";
    EXPECT_EQ(app.restored, (std::vector<bool>{true, true, true}));
}

// A stage object, a canvas and a mapping object deleted in the running program leave the
// layer's own variables that named them (Viewport-object, Canvas and Mapping) and the keys of
// their object curves; undoing each deletion gives the variable and its keys their object back.
namespace
{
class VariableObjectRemovalProbe : public ThirdUpdateProbe
{
public:
    struct Case
    {
        int32_t variableType;
        int32_t stageType;  // -1: a canvas
    };
    static constexpr Case kCases[] = {
        {VariableType_ViewportObject, kStageTypeProjector},
        {VariableType_Canvas, -1},
        {VariableType_Mapping, kStageType3DModel},
    };

    void Probe() override
    {
        TimelineManager* manager = GetTimelineManager();
        CanvasController* canvases = GetCanvasController();
        UndoController* undo = GetUndoController();
        SceneRoot* root = GetSceneRoot();
        if (!manager || !canvases || !undo || !root) return;
        if (!manager->GetFocusedTimeline()) manager->CreateDefaultContent();
        VXTimeline* timeline = manager->GetFocusedTimeline();
        VLayer* layer = timeline ? timeline->CreateLayerAt(nullptr, 0.0f, 100.0f, 0) : nullptr;
        if (!layer) return;
        if (!layer->variables || layer->variables->GroupList().empty()) layer->CreateNewLayerVariables();
        VVariableSubList* group =
            layer->variables && !layer->variables->GroupList().empty() ? layer->variables->GroupList().back() : nullptr;
        if (!group) return;

        for (const Case& c : kCases)
        {
            Outcome outcome;
            ViewportActor* object = nullptr;
            if (c.stageType < 0)
            {
                object = CreateCanvas(3);
            }
            else
            {
                rapidjson::Document json;
                json.Parse(("{\"Type\": " + std::to_string(c.stageType) + ", \"Name\": \"Object\"}").c_str());
                object = CreateStageObject(json, true);
                if (object && !root->AddActor(object)) object = nullptr;
            }
            VVariable* variable = object ? layer->variables->AddVariableOfType(group, c.variableType) : nullptr;
            V1Curve* curve = variable ? variable->CurveAt(0) : nullptr;
            if (!curve || curve->Points.keys.empty())
            {
                outcomes.push_back(outcome);
                continue;
            }
            const uint32_t id = object->VXId();
            auto held = [&]() -> VXObject* {
                if (auto* v = dynamic_cast<VFullElementVariable*>(variable)) return v->Object();
                if (auto* v = dynamic_cast<VCanvasVariable*>(variable)) return v->Object();
                if (auto* v = dynamic_cast<VXMappingVariable*>(variable)) return v->Object();
                return nullptr;
            };
            auto keysHolding = [&](VXObject* o) {
                size_t n = 0;
                for (const auto& key : curve->Points.keys) n += key->object == o ? 1 : 0;
                return n;
            };
            if (auto* v = dynamic_cast<VFullElementVariable*>(variable)) v->SetObject(object, true);
            if (auto* v = dynamic_cast<VCanvasVariable*>(variable)) v->SetObject(object, true);
            if (auto* v = dynamic_cast<VXMappingVariable*>(variable)) v->SetObject(object, true);
            for (const auto& key : curve->Points.keys) key->object = object;
            outcome.keys = curve->Points.keys.size();
            outcome.heldBefore = held() == object;

            if (c.stageType < 0)
            {
                // The canvas tree's Delete.
                canvases->selectedCanvases = {object};
                undo->BeginTransaction("");
                canvases->DeleteSelectedCanvases();
                undo->EndTransaction(true);
            }
            else
            {
                // The stage's Delete of the selection.
                object->Selected = true;
                DeleteSelectionAsUndoStep();
            }
            outcome.gone = FindObjectById(id) == nullptr;
            outcome.heldAfter = held() != nullptr;
            outcome.keysAfter = curve->Points.keys.size() - keysHolding(nullptr);
            // Still naming the gone object: let go here, so that the run reports it rather
            // than reading freed memory later.
            if (outcome.heldAfter)
            {
                if (auto* v = dynamic_cast<VFullElementVariable*>(variable)) v->SetObject(nullptr, true);
                if (auto* v = dynamic_cast<VCanvasVariable*>(variable)) v->SetObject(nullptr, true);
                if (auto* v = dynamic_cast<VXMappingVariable*>(variable)) v->SetObject(nullptr, true);
            }
            for (const auto& key : curve->Points.keys) key->object = nullptr;

            if (undo->Undo())
            {
                VXObject* back = FindObjectById(id);
                outcome.restored = back != nullptr && held() == back;
                outcome.keysRestored = back != nullptr ? keysHolding(back) : 0;
            }
            outcomes.push_back(outcome);
        }
    }
    struct Outcome
    {
        size_t keys = 0;
        bool heldBefore = false;
        bool gone = false;
        bool heldAfter = true;
        size_t keysAfter = 0;
        bool restored = false;
        size_t keysRestored = 0;
    };
    std::vector<Outcome> outcomes;
};
} // namespace

TEST(DeviceNodePinRemoval, DeletedStageObjectsCanvasesAndMappingsLeaveTheLayerVariablesAndCurveKeysAndUndoGivesThemBack)
{
    vxtest::ScopedAppFolders folders;
    VariableObjectRemovalProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataVariableObjectRemoval_" + std::to_string(getpid()), 5), 0);
    const char* names[] = {"Viewport object", "Canvas", "Mapping"};
    ASSERT_EQ(app.outcomes.size(), 3u) << "the probe did not reach the deletions";
    for (size_t i = 0; i < app.outcomes.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        const auto& o = app.outcomes[i];
        ASSERT_GT(o.keys, 0u) << "the variable has no object curve with keys";
        EXPECT_TRUE(o.heldBefore);
        ASSERT_TRUE(o.gone);
        EXPECT_FALSE(o.heldAfter) << "the variable still names the deleted object";
        EXPECT_EQ(o.keysAfter, 0u) << "keys still name the deleted object";
        EXPECT_TRUE(o.restored) << "undo did not give the variable its object back";
        EXPECT_EQ(o.keysRestored, o.keys) << "undo did not give the keys their object back";
    }
}

