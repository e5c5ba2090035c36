#include "logicdata/VSetObjectDataNode.h"

#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/FiniteValues.h"
#include "core/util/StringHelpers.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "variables/VBooleanVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "graph/pins/StageReferencePins.h"
#include "logicdata/ObjectDataDeviceLinks.h"
#include "logicdata/ObjectDataDmxLinks.h"
#include "logicdata/ObjectDataLayouts.h"
#include "logicdata/ObjectDataPins.h"
#include "logicdata/TimelineControlNodes.h"
#include "logicdata/TimelineGroupData.h"
#include "logicdata/VGetObjectDataNode.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/ViewportActor.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/VBatch.h"
#include "core/util/TextConversion.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace objectdata;

namespace
{
// Positions of the layer's built-in variables in its first group.
enum BuiltIn : size_t
{
    BuiltIn_Name = 0,
    BuiltIn_Start = 2,
    BuiltIn_Duration = 3,
    BuiltIn_Disabled = 4,
    BuiltIn_FadeIn = 5,
    BuiltIn_FadeOut = 6,
};

// The built-in variable at a position of a layer's first group, when the list holds the
// built-in group (at least two groups, the first one not user-editable) and the variable there
// has the expected type; null otherwise.
template <class T>
T* BuiltInVariable(VLayer& layer, size_t position)
{
    VVariableList* list = layer.variables;
    if (!list) return nullptr;
    const auto& groups = list->GroupList();
    if (groups.size() < 2 || !groups[0] || groups[0]->Editable) return nullptr;
    const auto& vars = groups[0]->Variables();
    return position < vars.size() ? dynamic_cast<T*>(vars[position]) : nullptr;
}

void SetBuiltInFloat(VLayer& layer, size_t position, float value)
{
    // SetValue clamps into the variable's range unless it is shown as a time.
    if (auto* variable = BuiltInVariable<VFloatVariable>(layer, position)) variable->SetValue(value, true);
}

// A fixed-size text written only when the text it would hold differs. A text too long is cut
// before the first character that does not fit whole, so the name stays UTF-8.
template <size_t N>
void SetSizedText(VXSizedStringProperty<N>& property, const std::string& text)
{
    const std::string cut = CutTextAtCharacter(text, N - 1);
    if (std::strncmp(property.Text(), cut.c_str(), N) == 0 && cut.size() == std::strlen(property.Text())) return;
    property.SetText(cut);
}

template <class T>
void SetIfDifferent(VXProperty<T>& property, const T& value)
{
    if (!(property.current == value)) property.SetSilently(value);
}

float Clamp01(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

// A fade time, never below 0; one that is no number or endless (a 0/0 or an overflow upstream)
// would hold the fade for ever and be saved as another time, so the time stays as it was.
void SetFadeTime(VXProperty<float>& property, float seconds)
{
    if (std::isfinite(seconds)) SetIfDifferent(property, std::max(0.0f, seconds));
}

// Value inputs a kind starts with: values, defaults, ranges and widgets.
void ConfigureValueInput(VNodeInput* pin, int32_t kind)
{
    if (auto* f = dynamic_cast<VXFloatInput*>(pin))
    {
        auto set = [f](float value, float minimum, float maximum, int32_t rate) {
            f->value.SetSilently(value);
            f->defaultValue.SetSilently(value);
            f->minimum.SetSilently(minimum);
            f->maximum.SetSilently(maximum);
            if (rate >= 0) f->dragRate.SetSilently(rate);
        };
        switch (kind)
        {
        case 58:
        case 91: set(kind == 91 ? 1.0f : 0.0f, 0.0f, 1.0f, 5); break;
        case 65:
        case 66:
        case 70:
        case 71:
        case 102:
        case 103: set(1.0f, 0.0f, 1.0f, 5); break;
        case 104: set(1.0f, 0.0f, 10.0f, 5); break;
        case 99: set(60.0f, 1.0f, f->maximum.Value(), -1); break;
        case 98: set(0.0f, f->minimum.Value(), f->maximum.Value(), -1); break;
        case 62:
        case 63:
        case 67:
        case 68:
        case 72:
        case 73:
        case 74: set(0.0f, 0.0f, f->maximum.Value(), -1); break;
        default: break;
        }
    }
    else if (auto* s = dynamic_cast<VStringInput*>(pin))
    {
        const char* text = nullptr;
        switch (kind)
        {
        case 50: text = "Canvas X"; break;
        case 54: text = "Viewport Object X"; break;
        case 59: text = "Asset X"; break;
        case 60: text = "Timeline X"; break;
        case 64: text = "Section X"; break;
        case 69: text = "Layer X"; break;
        case 75: text = "Marker X"; break;
        case 79: text = "Video output X"; break;
        default: break;
        }
        if (text)
        {
            s->value.SetSilently(text);
            s->defaultValue.SetText(text);
        }
    }
    else if (auto* b = dynamic_cast<VBooleanInput*>(pin))
    {
        // "Send DMX" starts as the engine's switch is when the node is made.
        const auto& sendDmx = GetObjectDataDmxLinks().sendDmx;
        const bool on = kind == 93 || kind == 78 || kind == 105 || (kind == 100 && sendDmx && sendDmx());
        b->value.SetSilently(on);
        b->defaultValue.SetSilently(on);
    }
    else if (auto* i = dynamic_cast<VIntegerInput*>(pin))
    {
        std::vector<std::string> labels;
        if (kind == 88 || kind == 77)
            for (const VLabel& entry : PlayheadModeStateLabels) labels.push_back(entry.label);
        if (kind == 86 && pin->name == "Mode")
            for (int n = 0; n < OptiTrackVideoModeDeviceChoices; ++n) labels.push_back(OptiTrackVideoModeLabels[n].label);
        if (kind == 86 && pin->name == "Gain")
            for (const VLabel& entry : PrimeVideoGainTypeLabels) labels.push_back(entry.label);
        if (!labels.empty())
        {
            i->labels.SetSilently(labels);
            i->mode.SetSilently(1);
            i->widgetWidth = pin->name == "Mode" || pin->name == "Gain" ? 150.0f : 130.0f;
        }
        if (kind == 86 && pin->name == "Mode")
        {
            i->value.SetSilently(1);
            i->defaultValue.SetSilently(1);
        }
    }
    else if (auto* r = dynamic_cast<VXResolutionInput*>(pin))
    {
        r->value.SetSilently(glm::ivec2(1920, 1080));
        r->defaultValue.SetSilently(glm::ivec2(1920, 1080));
    }
    else if (auto* t = dynamic_cast<VXTimeCodeInput*>(pin))
    {
        timecodeHMSF time;
        if (kind == 61) time.minutes = 10;
        if (kind == 76) time.minutes = 5;
        t->value.SetSilently(time);
    }
    else if (auto* v = dynamic_cast<VVec3Input*>(pin))
    {
        if (kind == 55 || kind == 57) v->dragRate.SetSilently(5);
    }
}

bool IsViewportKind(int32_t kind) { return (kind >= 54 && kind <= 58) || kind == 84 || kind == 87 || kind == 101; }
} // namespace

ObjectDataDmxLinks& GetObjectDataDmxLinks()
{
    static ObjectDataDmxLinks links;
    return links;
}

VSetObjectDataNode::VSetObjectDataNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kSetObjectDataNodeType, position)
{
    if (startingPins)
    {
        CreateInLife();
        CreateOutLife();
        AddInput(PinDataType_Float, "Input");
    }
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_BypassIcon | NodeFlag_DynamicPins;
}

bool VSetObjectDataNode::RebuildPins(int32_t sourceType, int32_t kind)
{
    if (sourceType != 106 && !IsSetDataSourceType(sourceType)) return false;
    for (VNodeInput* pin : inputs) RemovePin(pin);
    inputs.clear();
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    DataKind = kind;
    const ObjectDataLayout* layout = FindSetDataLayout(kind);
    if (!layout)
    {
        SetStatusBits(NodeStatus_IncompatibleObject);
        return false;
    }
    if (!InLife) CreateInLife();
    if (!OutLife) CreateOutLife();
    if (layout->inputType != -1) ConfigureObjectInput(AddInput(layout->inputType, layout->inputName), *layout);
    for (const ObjectDataPin& pin : layout->pins) ConfigureValueInput(AddInput(pin.type, pin.name), kind);
    if (kind == 97) nodeFlags |= NodeFlag_PerformanceHeavy;
    return statusBits == 0;
}

VXObject* VSetObjectDataNode::InputObject() const
{
    const ObjectDataLayout* layout = FindSetDataLayout(DataKind);
    if (!layout || layout->inputType == -1 || inputs.empty()) return nullptr;
    return objectdata::InputObject(inputs.front());
}

VNodeInput* VSetObjectDataNode::Value(size_t index) const
{
    const ObjectDataLayout* layout = FindSetDataLayout(DataKind);
    const size_t at = index + (layout && layout->inputType != -1 ? 1 : 0);
    return at < inputs.size() ? inputs[at] : nullptr;
}

bool VSetObjectDataNode::ObjectFits(VXObject* object) const
{
    const int32_t k = DataKind;
    if (dynamic_cast<VAsset*>(object)) return k == 59;
    // A canvas is a stage object as well: a viewport input may hold one ("Viewport object by
    // index" finds canvases first), and the viewport kinds write it like any other.
    if (IsViewportKind(k)) return AsViewportActor(object) && (k != 84 || StageTypeOf(object) == 12);
    if (dynamic_cast<VCanvas*>(object)) return k >= 50 && k <= 53;
    if (AsViewportActor(object)) return false;
    switch (object->VXType)
    {
    case VXType_VideoOutput: return k == 79 || k == 80 || k == 91;
    case VXType_Timeline: return (k >= 60 && k <= 63) || k == 88 || k == 97 || (k >= 102 && k <= 104);
    case VXType_Layer: return (k >= 69 && k <= 74) || k == 93 || k == 98 || k == 99;
    case VXType_Marker: return k >= 75 && k <= 78;
    case VXType_Section: return k >= 64 && k <= 68;
    case VXType_TimelineGroup: return k == 105;
    default: return k == 86;  // device nodes are checked by the device framework
    }
}

void VSetObjectDataNode::RefreshStatus()
{
    // Cleared through the marking call, so that the tooltip drops the lines of cleared bits
    // (another line may keep the warning icon up while they are gone).
    if (statusBits != 0) ClearStatusBits(statusBits);
    if (IsRefused)
    {
        SetStatusBits(NodeStatus_ContentsSetupFailed);
        return;
    }
    if (DataKind == -1) return;
    if (!FindSetDataLayout(DataKind))
    {
        SetStatusBits(NodeStatus_IncompatibleObject);
        return;
    }
    VXObject* object = InputObject();
    if (object && !ObjectFits(object)) SetStatusBits(NodeStatus_IncompatibleDataType);
}

void VSetObjectDataNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (IsRefused || Passthrough.Value() || DataKind == -1 || (statusBits & NodeStatus_IncompatibleDataType)) return;
    // The OptiTrack Prime camera on the Device input takes its settings through the device side.
    if (DataKind == 86)
    {
        const auto& write = GetObjectDataDeviceLinks().writePrimeCameraParams;
        VDeviceNode* device = inputs.empty() ? nullptr : GetInputDevice(inputs.front());
        if (!write || !device) return;
        PrimeCameraParams params;
        params.led = ReadBoolean(Value(0));
        params.irFilter = ReadBoolean(Value(1));
        params.mode = ReadInteger(Value(2));
        params.exposure = ReadInteger(Value(3));
        params.gain = std::clamp(ReadInteger(Value(4)), 0, 7);
        write(*device, params);
        return;
    }
    if (DataKind == 100)
    {
        const ObjectDataDmxLinks& dmx = GetObjectDataDmxLinks();
        const bool on = ReadBoolean(Value(0));
        if (dmx.sendDmx && dmx.setSendDmx && dmx.sendDmx() != on) dmx.setSendDmx(on);
        return;
    }
    VXObject* object = InputObject();
    if (!object || !ObjectFits(object)) return;
    const int32_t k = DataKind;
    VNodeInput* in = Value(0);

    if (auto* canvas = IsViewportKind(k) ? nullptr : dynamic_cast<VCanvas*>(object))
    {
        if (k == 50) SetSizedText(canvas->Name, ReadString(in));
        if (k == 51)
        {
            const glm::ivec2 size = ReadResolution(in);
            if (size.x >= 1 && size.y >= 1) SetIfDifferent(canvas->Resolution, size);
        }
        return;
    }
    if (IsViewportKind(k))
    {
        ViewportActor* actor = AsViewportActor(object);
        if (!actor) return;
        switch (k)
        {
        case 54: SetSizedText(actor->Name, ReadString(in)); break;
        // A part that is no number (a 0/0 upstream) is passed over: stored, it would leave an
        // object that draws nowhere and is saved with other numbers.
        case 55:
        {
            const glm::vec3 p = ReadVec3(in);
            if (IsFinite(p)) SetIfDifferent(actor->Position, p);
            break;
        }
        case 56:
        {
            const glm::vec3 euler = ReadVec3(in);
            if (IsFinite(euler) && euler != actor->Rotation.EulerDegrees)
                actor->UpdateOrientationFromEuler(euler, PropFlag_Intermediate);
            break;
        }
        case 57:
        {
            const glm::vec3 size = ReadVec3(in);
            if (IsFinite(size)) SetIfDifferent(actor->Size, size);
            break;
        }
        case 58:
        {
            const float opacity = ReadFloat(in);
            if (std::isfinite(opacity)) SetIfDifferent(actor->Opacity, opacity);
            break;
        }
        case 87:
        {
            transform3d t;
            if (!ReadTransform(in, t)) break;
            if (IsFinite(t.position)) SetIfDifferent(actor->Position, t.position);
            if (IsFinite(t.rotation) && t.rotation != actor->Rotation.EulerDegrees)
                actor->UpdateOrientationFromEuler(t.rotation, PropFlag_Intermediate);
            if (IsFinite(t.scale)) SetIfDifferent(actor->Size, t.scale);
            break;
        }
        case 101: SetIfDifferent(actor->Hidden, ReadBoolean(in)); break;
        // A 3D model's override model file: loaded at its next frame when it differs.
        case 84:
            if (auto* model = dynamic_cast<VBatch*>(actor)) model->SetOverrideModelPath(Utf8ToPath(ReadString(in)));
            break;
        default: break;
        }
        return;
    }
    if (auto* asset = dynamic_cast<VAsset*>(object))
    {
        SetSizedText(asset->Name, ReadString(in));
        return;
    }
    if (auto* timeline = dynamic_cast<VXTimeline*>(object))
    {
        switch (k)
        {
        case 60: SetSizedText(timeline->Name, ReadString(in)); break;
        case 61:
            // A negative time would make no duration; it counts as 0. A wired Float that is no
            // number or endless (a 0/0 upstream) is no length at all: the duration stays.
            if (auto* time = dynamic_cast<VXTimeCodeInput*>(in))
            {
                const float seconds = time->GetSeconds();
                if (std::isfinite(seconds)) SetIfDifferent(timeline->Duration, std::max(0.0f, seconds));
            }
            break;
        case 62: SetFadeTime(timeline->StartWarmup, ReadFloatOrTime(in)); break;
        case 63: SetFadeTime(timeline->StopCooldown, ReadFloatOrTime(in)); break;
        case 88:
        {
            const int32_t state = ReadInteger(in);
            if (state >= 0 && state <= 6) timeline->SetPlayState(state);
            break;
        }
        case 97:
        {
            auto* time = dynamic_cast<VXTimeCodeInput*>(in);
            if (!time) break;
            const SignedTimecode t = time->GetValue();
            // As Set timeline time jumps: onto the timeline, whatever time the wire brings.
            JumpTimelineFromNode(*timeline, SignedTimecodeSeconds(t, PinTimecodeRate()));
            break;
        }
        case 102: SetIfDifferent(timeline->MasterFade, Clamp01(ReadFloat(in))); break;
        case 103: SetIfDifferent(timeline->MasterVolume, Clamp01(ReadFloat(in))); break;
        case 104:
        {
            const float speed = ReadFloat(in);
            SetIfDifferent(timeline->SpeedMultiplier, std::isnan(speed) ? 1.0f : std::clamp(speed, 0.0f, 10.0f));
            // The play clock starts again from here, so that the playhead carries on from where it is.
            timeline->AnchorPlayhead = timeline->Playhead;
            timeline->AnchorTime = GetTimelineClocks().elapsedSeconds ? GetTimelineClocks().elapsedSeconds() : 0.0;
            break;
        }
        default: break;
        }
        return;
    }
    if (k == 105 && WriteTimelineGroupData(object, ReadBoolean(in), ReadBoolean(Value(1)))) return;
    if (auto* section = dynamic_cast<VXSection*>(object))
    {
        switch (k)
        {
        case 64: SetSizedText(section->Name, ReadString(in)); break;
        case 65: SetIfDifferent(section->MasterFade, Clamp01(ReadFloat(in))); break;
        case 66: SetIfDifferent(section->MasterVol, Clamp01(ReadFloat(in))); break;
        case 67: SetFadeTime(section->FadeIn, ReadFloatOrTime(in)); break;
        case 68: SetFadeTime(section->FadeOut, ReadFloatOrTime(in)); break;
        default: break;
        }
        return;
    }
    if (auto* layer = dynamic_cast<VLayer*>(object))
    {
        switch (k)
        {
        case 69:
            if (layer->variables) layer->variables->SetLayerNameText(ReadString(in));
            break;
        case 70: SetIfDifferent(layer->MasterFade, Clamp01(ReadFloat(in))); break;
        case 71: SetIfDifferent(layer->MasterVol, Clamp01(ReadFloat(in))); break;
        case 72: SetFadeTime(layer->CrossingFade, ReadFloatOrTime(in)); break;
        case 73: SetBuiltInFloat(*layer, BuiltIn_FadeIn, ReadFloatOrTime(in)); break;
        case 74: SetBuiltInFloat(*layer, BuiltIn_FadeOut, ReadFloatOrTime(in)); break;
        case 93:
            if (auto* disabled = BuiltInVariable<VBooleanVariable>(*layer, BuiltIn_Disabled))
                disabled->SetValue(!ReadBoolean(in), true);
            break;
        case 98: SetBuiltInFloat(*layer, BuiltIn_Start, ReadFloat(in)); break;
        case 99: SetBuiltInFloat(*layer, BuiltIn_Duration, std::max(ReadFloat(in), 1.0f)); break;
        default: break;
        }
        return;
    }
    if (auto* marker = dynamic_cast<VMarker*>(object))
    {
        switch (k)
        {
        case 75: SetSizedText(marker->Name, ReadString(in)); break;
        case 76:
            if (auto* time = dynamic_cast<VXTimeCodeInput*>(in))
            {
                // A wired Float that is no number or endless is no time: stored, the marker
                // would stand out of order among the timeline's markers and be saved as another time.
                const float seconds = time->GetSeconds();
                glm::vec3 position = marker->Position.current;
                if (!std::isfinite(seconds) || position.x == seconds) break;
                position.x = seconds;
                marker->Position.current = position;
                // The timeline's time-sorted list follows, so that passes and jumps see the new time.
                if (VXTimeline* owner = marker->OwningTimeline()) owner->SortMarkers();
            }
            break;
        case 77: SetIfDifferent(marker->State, std::clamp(ReadInteger(in), 0, 6)); break;
        case 78: SetIfDifferent(marker->Cue, ReadBoolean(in)); break;
        default: break;
        }
        return;
    }
    if (auto* output = dynamic_cast<VideoOutput*>(object))
    {
        switch (k)
        {
        case 79: SetSizedText(output->Name, ReadString(in)); break;
        case 80: output->RequestSwitch(ReadBoolean(in)); break;
        case 91: SetIfDifferent(output->Fade, Clamp01(ReadFloat(in))); break;
        default: break;
        }
    }
}

void VSetObjectDataNode::WriteData(JsonWriter& writer) { WriteObjectDataKind(writer, DataKind); }

void VSetObjectDataNode::ReadData(const JsonValue& value)
{
    IsRefused = !ReadObjectDataKind(*this, value, "Parent", DataKind);
    if (IsRefused) return;
    if (DataKind != -1) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    if (DataKind == 97) nodeFlags |= NodeFlag_PerformanceHeavy;
}

VLayerNode* MakeSetObjectDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VSetObjectDataNode>(requestedId, position, startingPins);
}
