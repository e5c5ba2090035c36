#include "logicdata/VGetObjectDataNode.h"

#include "assets/VAudioAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "graph/GraphLinks.h"
#include "layers/VLayer.h"
#include "graph/pins/ValuePins.h"
#include "logicdata/LogicAppLinks.h"
#include "logicdata/ObjectDataDeviceLinks.h"
#include "logicdata/ObjectDataLayouts.h"
#include "logicdata/ObjectDataPins.h"
#include "logicdata/TimelineGroupData.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/VpCaptureDevice.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VFixture.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace objectdata;

namespace
{
// The stage-object type each viewport kind reads.
int32_t StageTypeOfKind(int32_t kind)
{
    switch (kind)
    {
    case 32: return 1;
    case 33: return 3;
    case 34: return 4;
    case 35: return 14;
    case 36: return 6;
    case 38: return 11;
    case 39: return 12;
    case 40: return 9;
    case 41: return 16;
    case 42: return 13;
    case 43: return 15;
    default: return -1;
    }
}

// How many outputs the current layout of a kind has, where older, shorter layouts exist.
size_t CurrentOutputCount(int32_t kind)
{
    switch (kind)
    {
    case 31: return 3;
    case 32:
    case 39: return 8;
    case 33: return 11;
    case 34: return 12;
    case 36: return 10;
    default: return 0;
    }
}

bool Named(const VNodeOutput* output, const char* name) { return output && output->name == name; }

double PlayheadOf(const VXTimeline* timeline) { return timeline ? timeline->GetPlayhead(false) : 0.0; }

void ReadTimeline(VXTimeline& t, const std::vector<VNodeOutput*>& outputs)
{
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, t.Name.Text());
        else if (Named(out, "Duration")) WriteTime(out, t.GetDuration(), false);
        else if (Named(out, "Playing")) WriteBoolean(out, t.IsRunning());
        else if (Named(out, "Paused")) WriteBoolean(out, t.PlayState == PlayheadMode_Pause);
        else if (Named(out, "Stopped")) WriteBoolean(out, t.PlayState == PlayheadMode_Stop);
        else if (Named(out, "Time")) WriteTime(out, t.GetPlayhead(false), true);
        else if (Named(out, "Fade in")) WriteTime(out, t.StartWarmup.current, false);
        else if (Named(out, "Fade out")) WriteTime(out, t.StopCooldown.current, false);
        // A follower in a frame-sync session is synced by the session itself, also in a frame
        // whose packet did not carry this timeline; elsewhere the timeline's own flag tells.
        else if (Named(out, "Is synced")) WriteBoolean(out, t.IsTimecodeValid());
    }
}

void ReadSection(VXSection& s, const std::vector<VNodeOutput*>& outputs)
{
    const double playhead = PlayheadOf(s.OwningTimeline());
    const double start = s.Start();
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, s.Name.Text());
        else if (Named(out, "Start")) WriteTime(out, start, false);
        else if (Named(out, "Duration")) WriteTime(out, s.Duration(), false);
        else if (Named(out, "Time")) WriteTime(out, std::max(0.0, playhead - start), true);
        else if (Named(out, "Time to")) WriteTime(out, std::max(0.0, start - playhead), true);
        else if (Named(out, "Master fade")) WriteFloat(out, s.MasterFade.current);
        else if (Named(out, "Master volume")) WriteFloat(out, s.MasterVol.current);
    }
}

void ReadMarker(VMarker& m, const std::vector<VNodeOutput*>& outputs)
{
    const double playhead = PlayheadOf(m.OwningTimeline());
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, m.Name.Text());
        else if (Named(out, "Time")) WriteTime(out, m.Time(), true);
        else if (Named(out, "Time to")) WriteTime(out, std::max(0.0, m.Time() - playhead), true);
        else if (Named(out, "Action on playhead pass")) WriteInteger(out, m.State.current);
        else if (Named(out, "Use as cue")) WriteBoolean(out, m.Cue.current);
    }
}

void ReadLayer(VLayer& l, const std::vector<VNodeOutput*>& outputs)
{
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, l.Name.Text());
        else if (Named(out, "Lane")) WriteInteger(out, l.Lane());
        else if (Named(out, "Start")) WriteTime(out, l.Start(), true);
        else if (Named(out, "Duration")) WriteTime(out, l.Duration(), false);
        else if (Named(out, "Time")) WriteTime(out, l.localTime, true);
        else if (Named(out, "Master fade")) WriteFloat(out, l.MasterFade.current);
        else if (Named(out, "Master volume")) WriteFloat(out, l.MasterVol.current);
        else if (Named(out, "Cross fade time")) WriteTime(out, l.CrossingFade.current, false);
    }
}

void ReadVideoOutput(VideoOutput& o, const std::vector<VNodeOutput*>& outputs)
{
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, o.Name.Text());
        else if (Named(out, "Enabled")) WriteBoolean(out, o.Bound.current);
        else if (Named(out, "Content override")) WriteBoolean(out, o.Override.current != 0);
    }
}

void ReadStageObject(ViewportActor& a, const std::vector<VNodeOutput*>& outputs)
{
    auto* lens = dynamic_cast<VpCaptureDevice*>(&a);
    auto* projector = dynamic_cast<VProjector*>(&a);
    auto* fixture = a.Type == ViewportActorType_Fixture ? dynamic_cast<VFixture*>(&a) : nullptr;
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, a.Name.Text());
        else if (Named(out, "Index")) WriteInteger(out, a.DMXIndex.current);
        else if (Named(out, "Position")) WriteVec3(out, a.Position.current);
        else if (Named(out, "Rotation")) WriteVec3(out, a.Rotation.EulerDegrees);
        else if (Named(out, "Size")) WriteVec3(out, a.Size.current);
        else if (Named(out, "Resolution")) WriteResolution(out, a.GetResolution());
        else if (Named(out, "Output opacity")) WriteFloat(out, a.Opacity.current);
        else if (Named(out, "Content override")) WriteBoolean(out, a.Override.current != 0);
        else if (Named(out, "FOV")) WriteFloat(out, lens ? lens->HFov.current : 0.0f);
        else if (Named(out, "Throw ratio")) WriteFloat(out, lens ? lens->ThrowRatio.current : 0.0f);
        else if (Named(out, "Vertical shift")) WriteFloat(out, lens ? lens->VShift.current : 0.0f);
        else if (Named(out, "Horizontal shift")) WriteFloat(out, lens ? lens->HShift.current : 0.0f);
        else if (Named(out, "Lumens")) WriteInteger(out, projector ? projector->Lumens.current : 0);
        // Other objects have no DMX patch: they read 0.
        else if (Named(out, "Start universe")) WriteInteger(out, fixture ? fixture->StartUniverse.current : 0);
        else if (Named(out, "Start channel")) WriteInteger(out, fixture ? fixture->StartChannel.current : 0);
    }
}

void ReadAsset(VAsset& a, int32_t kind, const std::vector<VNodeOutput*>& outputs)
{
    auto* graphics = dynamic_cast<VXGraphicsAsset*>(&a);
    auto* audio = dynamic_cast<VAudioAsset*>(&a);
    const bool video = graphics && a.Type == AssetKind_Video && kind == 44;
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, a.Name.Text());
        else if (Named(out, "Path")) WriteString(out, a.GetPath().string());
        else if (Named(out, "Index")) WriteInteger(out, a.DMXIndex.Value());
        else if (Named(out, "Resolution") && graphics && (video || kind == 46))
            WriteResolution(out, glm::ivec2(graphics->info.width, graphics->info.height));
        else if (Named(out, "FPS") && video) WriteFloat(out, graphics->info.frameRate);
        else if (Named(out, "Duration") && (video || (audio && kind == 45))) WriteTime(out, a.GetDuration(), false);
    }
}

void ReadCanvas(VCanvas& c, const std::vector<VNodeOutput*>& outputs)
{
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, c.Name.Text());
        else if (Named(out, "Resolution")) WriteResolution(out, c.Resolution.Value());
        else if (Named(out, "Index")) WriteInteger(out, c.DMXIndex.current);
        else if (Named(out, "Output opacity")) WriteFloat(out, c.Opacity.current);
    }
}

void ReadMapping(ViewportActor& m, const std::vector<VNodeOutput*>& outputs)
{
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, m.Name.Text());
        else if (Named(out, "Texture")) WriteTexture(out, m.GetContentTexture());
        else if (Named(out, "Resolution")) WriteResolution(out, m.GetResolution());
    }
}

void ReadMachine(const std::vector<VNodeOutput*>& outputs)
{
    const MachineEntry* local = GetLocalMachine();
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, local ? local->MachineName() : std::string());
        else if (Named(out, "IP")) WriteString(out, local ? local->DataAddr() : std::string());
        else if (Named(out, "Primary")) WriteBoolean(out, local && local->NodeRole() == MachineRole_Primary);
    }
}

// The device kinds (Device, Device Name, Device State) read by output name, so that a node
// of an older, shorter layout (without "Active") fills what it has.
void ReadDevice(const ObjectDataDeviceReading& d, const std::vector<VNodeOutput*>& outputs)
{
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "Name")) WriteString(out, d.name);
        else if (Named(out, "Texture")) WriteTexture(out, d.texture);
        else if (Named(out, "Enabled")) WriteBoolean(out, d.enabled);
        else if (Named(out, "Active")) WriteBoolean(out, d.active);
    }
}

void ReadPerformance(const std::vector<VNodeOutput*>& outputs)
{
    LogicFrameFigures figures;
    if (const auto& query = GetLogicAppLinks().frameFigures) figures = query();
    for (VNodeOutput* out : outputs)
    {
        if (Named(out, "FPS")) WriteInteger(out, figures.framesPerSecond);
        else if (Named(out, "Draw time")) WriteFloat(out, figures.drawMs);
        else if (Named(out, "VRAM usage")) WriteFloat(out, figures.vramMB);
    }
}
} // namespace

// ---- the kind on file ----------------------------------------------------------------------

void WriteObjectDataKind(JsonWriter& writer, int32_t kind)
{
    writer.StartObject();
    writer.Key("Type");
    writer.Int(kind);
    writer.EndObject();
}

bool ReadObjectDataKind(VLayerNode& node, const JsonValue& value, const char* retiredKey, int32_t& kind)
{
    if (node.statusBits != 0) node.ClearStatusBits(node.statusBits);
    if (!value.IsObject())
    {
        node.LogMessage("The stored data is not an object; the node stays inert");
        node.SetStatusBits(NodeStatus_ContentsSetupFailed);
        return false;
    }
    if (FindJsonMember(retiredKey, value))
    {
        node.SetStatusBits(NodeStatus_ContentsSetupFailed);
        return false;
    }
    const JsonValue* type = FindJsonMember("Type", value);
    if (!type || !type->IsInt())
    {
        node.LogMessage("The stored data kind is missing or not a whole number; the node stays inert");
        node.SetStatusBits(NodeStatus_ContentsSetupFailed);
        return false;
    }
    kind = type->GetInt();
    // The kinds are pin data-type ids, and files from before 4.5.2 number those from 37 on one
    // lower; the pins of the same record are shifted by the same rule.
    const int32_t version = LoadingProjectVersion();
    if (version >= 1 && version <= 451 && kind >= 37 && kind < std::numeric_limits<int32_t>::max()) ++kind;
    return true;
}

// ---- the node --------------------------------------------------------------------------------

VGetObjectDataNode::VGetObjectDataNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGetObjectDataNodeType, position)
{
    if (startingPins) AddInput(PinDataType_Float, "Input");
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
}

bool VGetObjectDataNode::RebuildPins(int32_t sourceType, int32_t kind)
{
    if (sourceType != 106 && !IsGetDataSourceType(sourceType)) return false;
    if (!inputs.empty()) RemovePin(inputs.front());
    for (size_t i = 1; i < inputs.size(); ++i) RemovePin(inputs[i]);
    inputs.clear();
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    DataKind = kind;
    const ObjectDataLayout* layout = FindGetDataLayout(kind);
    if (!layout)
    {
        SetStatusBits(NodeStatus_IncompatibleObject);
        return false;
    }
    if (layout->inputType != -1) ConfigureObjectInput(AddInput(layout->inputType, layout->inputName), *layout);
    for (const ObjectDataPin& pin : layout->pins) AddOutput(pin.type, pin.name);
    return statusBits == 0;
}

VXObject* VGetObjectDataNode::InputObject() const
{
    return inputs.empty() ? nullptr : objectdata::InputObject(inputs.front());
}

bool VGetObjectDataNode::ObjectFits(VXObject* object) const
{
    if (const int32_t stageType = StageTypeOfKind(DataKind); stageType != -1)
        return StageTypeOf(object) == stageType;
    switch (DataKind)
    {
    case 44: return AssetKindOf(object) == AssetKind_Video;
    case 45: return AssetKindOf(object) == AssetKind_Audio;
    case 47: return AssetKindOf(object) == AssetKind_Batch;
    case 48: return AssetKindOf(object) == AssetKind_Unreal;
    case 49: return AssetKindOf(object) == AssetKind_Notch;
    case 96: return AssetKindOf(object) == AssetKind_Tox;
    case 46:
    {
        auto* graphics = dynamic_cast<VXGraphicsAsset*>(object);
        if (!graphics) return false;
        return (graphics->Type == AssetKind_Image && graphics->Mode.Value() == MuxMode_ImageSequence) ||
               (graphics->Type == AssetKind_Video && graphics->Mode.Value() == MuxMode_StillImage);
    }
    case 27: return object->VXType == VXType_Section;
    case 28: return object->VXType == VXType_Timeline;
    case 29: return object->VXType == VXType_Marker;
    case 30: return object->VXType == VXType_Layer;
    case 31: return object->VXType == VXType_VideoOutput;
    case 105: return object->VXType == VXType_TimelineGroup;
    case 89:
    case 90:
    case 92:
    {
        const int32_t type = StageTypeOf(object);
        return type == 0 || type == 1 || type == 3 || type == 4 || type == 6 || type == 12;
    }
    default: return true;
    }
}

void VGetObjectDataNode::RefreshStatus()
{
    const uint32_t kept = IsRefused ? NodeStatus_ContentsSetupFailed : 0u;
    // Cleared through the marking call, so that the tooltip drops the lines of cleared bits.
    if (statusBits != 0) ClearStatusBits(statusBits);
    if (kept) SetStatusBits(kept);
    if (IsRefused || DataKind == -1) return;
    if (!FindGetDataLayout(DataKind))
    {
        SetStatusBits(NodeStatus_IncompatibleObject);
        return;
    }
    if (DataKind == 24 || DataKind == 25) return;
    VXObject* object = InputObject();
    if (object && !ObjectFits(object)) SetStatusBits(NodeStatus_IncompatibleDataType);
}

void VGetObjectDataNode::ResetOutputs()
{
    for (VNodeOutput* out : outputs) ResetOutput(out);
}

void VGetObjectDataNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (IsRefused || DataKind == -1) return;
    const ObjectDataLayout* layout = FindGetDataLayout(DataKind);
    if (!layout) return;
    if (DataKind == 24) return ReadMachine(outputs);
    if (DataKind == 25) return ReadPerformance(outputs);
    if (layout->inputType == PinDataType_Device)
    {
        VDeviceNode* device = inputs.empty() ? nullptr : GetInputDevice(inputs.front());
        const auto& read = GetObjectDataDeviceLinks().read;
        ObjectDataDeviceReading reading;
        if (!device || !read || !read(*device, reading)) return ResetOutputs();
        return ReadDevice(reading, outputs);
    }
    VXObject* object = InputObject();
    if (!object || (statusBits & NodeStatus_IncompatibleDataType) || !ObjectFits(object)) return ResetOutputs();

    if (StageTypeOfKind(DataKind) != -1)
    {
        if (auto* actor = AsViewportActor(object)) ReadStageObject(*actor, outputs);
        return;
    }
    switch (DataKind)
    {
    case 26:
        if (auto* canvas = dynamic_cast<VCanvas*>(object)) ReadCanvas(*canvas, outputs);
        return;
    case 27:
        if (auto* section = dynamic_cast<VXSection*>(object)) ReadSection(*section, outputs);
        return;
    case 28:
        if (auto* timeline = dynamic_cast<VXTimeline*>(object)) ReadTimeline(*timeline, outputs);
        return;
    case 29:
        if (auto* marker = dynamic_cast<VMarker*>(object)) ReadMarker(*marker, outputs);
        return;
    case 30:
        if (auto* layer = dynamic_cast<VLayer*>(object)) ReadLayer(*layer, outputs);
        return;
    case 31:
        if (auto* output = dynamic_cast<VideoOutput*>(object)) ReadVideoOutput(*output, outputs);
        return;
    case 89:
    case 90:
    case 92:
        if (auto* mapping = AsViewportActor(object)) ReadMapping(*mapping, outputs);
        return;
    case 105: ReadTimelineGroupData(object, outputs); return;
    default:
        if (auto* asset = dynamic_cast<VAsset*>(object)) ReadAsset(*asset, DataKind, outputs);
        return;
    }
}

void VGetObjectDataNode::DrawNodeUi()
{
    if (DataKind == -1) return;
    if (const PinDataTypeInfo* info = FindPinDataType(DataKind)) ImGui::TextUnformatted(info->name.c_str());
}

void VGetObjectDataNode::WriteData(JsonWriter& writer) { WriteObjectDataKind(writer, DataKind); }

void VGetObjectDataNode::ReadData(const JsonValue& value)
{
    IsRefused = !ReadObjectDataKind(*this, value, "VXObject", DataKind);
    if (IsRefused) return;
    if (DataKind != -1) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    const size_t current = CurrentOutputCount(DataKind);
    legacyBuild = current != 0 && outputs.size() < current;
}

VLayerNode* MakeGetObjectDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetObjectDataNode>(requestedId, position, startingPins);
}
