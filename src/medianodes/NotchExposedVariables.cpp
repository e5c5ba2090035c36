// The Play Notch block node's exposed variables: the block's properties per layer as
// pins-to-be, the pins built from them, the decision when the pins no longer fit the block,
// and the value exchange with the block around each render.
#include "medianodes/VPlayNotchBlockNode.h"

#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonWriter.h"
#include "catalogue/VLayerWindow.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/NotchHost.h"
#include "render/notch/NotchBlockLibrary.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace
{
std::vector<float> NotchSplitFloats(const std::string& text)
{
    std::vector<float> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = text.find(',', start);
        out.push_back(NotchTextToFloat(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

PinColor NotchColourOfText(const std::string& text)
{
    std::vector<float> parts = NotchSplitFloats(text);
    while (parts.size() < 4) parts.push_back(1.0f);
    return PinColor(parts[0], parts[1], parts[2], parts[3]);
}

// Euler angles in radians as a quaternion (x, y, z, w), by half angles.
glm::vec4 NotchQuaternionOfEuler(const glm::vec3& e)
{
    const float cx = std::cos(e.x * 0.5f), sx = std::sin(e.x * 0.5f);
    const float cy = std::cos(e.y * 0.5f), sy = std::sin(e.y * 0.5f);
    const float cz = std::cos(e.z * 0.5f), sz = std::sin(e.z * 0.5f);
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

int32_t NotchChangeCounterOf(const VAssetInput* pin)
{
    if (!pin) return 0;
    return pin->connections.empty() ? pin->changeCount : (pin->SourceVersion() & 0xff);
}

int32_t NotchChangeCounterOf(const VIntegerInput* pin)
{
    if (!pin) return 0;
    if (pin->connections.empty()) return pin->changeCounter;
    if (const auto* out = dynamic_cast<const VIntegerOutput*>(pin->connections.front())) return out->changeCounter;
    return pin->changeCounter;
}

// Pins are no listed objects: their own records go into the open transaction.
void NotchRecordPin(VNodeInputOutput* pin, bool created)
{
    UndoController* undo = GetUndoController();
    if (!pin || !undo || !undo->InTransaction()) return;
    std::string record;
    {
        JsonWriter writer(record);
        pin->WriteJson(writer);
    }
    undo->RecordDataEvent(UndoStage_Objects, created ? UndoEvent_Create : UndoEvent_Destroy, record);
}
void NotchRecordCreated(VNodeInputOutput* pin) { NotchRecordPin(pin, true); }
void NotchRecordRemoved(VNodeInputOutput* pin) { NotchRecordPin(pin, false); }

// The pin is of the class the variable's kind reads or writes (a pin of the right data type
// made by anything but the pin factories is not trusted).
bool NotchInputFits(int32_t kind, VNodeInput* pin)
{
    switch (kind)
    {
    case NotchVar_Float: return dynamic_cast<VXFloatInput*>(pin) != nullptr;
    case NotchVar_Colour: return dynamic_cast<VColorInput*>(pin) != nullptr;
    case NotchVar_Int:
    case NotchVar_Enum: return dynamic_cast<VIntegerInput*>(pin) != nullptr;
    case NotchVar_String: return dynamic_cast<VStringInput*>(pin) != nullptr;
    case NotchVar_Texture: return dynamic_cast<VTextureInput*>(pin) != nullptr;
    case NotchVar_Camera: return dynamic_cast<VCapturePropertiesInput*>(pin) != nullptr;
    case NotchVar_Position:
    case NotchVar_Rotation: return dynamic_cast<VVec3Input*>(pin) != nullptr;
    case NotchVar_TransformArray: return dynamic_cast<VXTransformArrayInput*>(pin) != nullptr;
    default: return false;
    }
}

bool NotchOutputFits(int32_t kind, VNodeOutput* pin)
{
    switch (kind)
    {
    case NotchVar_Float: return dynamic_cast<VXFloatOutput*>(pin) != nullptr;
    case NotchVar_Colour: return dynamic_cast<VColorOutput*>(pin) != nullptr;
    case NotchVar_Int:
    case NotchVar_Enum: return dynamic_cast<VIntegerOutput*>(pin) != nullptr;
    case NotchVar_String: return dynamic_cast<VStringOutput*>(pin) != nullptr;
    case NotchVar_Camera: return dynamic_cast<VCapturePropertiesOutput*>(pin) != nullptr;
    default: return true;  // kinds whose outputs receive nothing
    }
}
}  // namespace


int32_t NotchPinTypeOfKind(int32_t kind)
{
    switch (kind)
    {
    case NotchVar_Float: return PinDataType_Float;
    case NotchVar_Colour: return PinDataType_Color;
    case NotchVar_Int:
    case NotchVar_Enum: return PinDataType_Integer;
    case NotchVar_String: return PinDataType_String;
    case NotchVar_Texture: return PinDataType_Texture;
    case NotchVar_Camera: return PinDataType_CameraProperties;
    case NotchVar_Position:
    case NotchVar_Rotation: return PinDataType_Vec3;
    case NotchVar_TransformArray: return PinDataType_TransformArray;
    default: return -1;
    }
}

void NotchExposedTextureVariable::Release()
{
    framebuffer.reset();
    width = height = 0;
}

void BuildNotchVariables(NotchBlockLayer& layer, const std::vector<NotchExposedProperty*>& properties)
{
    for (NotchExposedProperty* p : properties)
    {
        if (!p) continue;
        const int kind = p->GetKind();
        const bool floats = p->GetValueClass() == NotchValue_Float;
        auto* f = dynamic_cast<NotchExposedPropertyFloat*>(p);
        std::vector<std::unique_ptr<NotchExposedVariable>> made;
        auto plain = [&](int32_t k) {
            auto v = std::make_unique<NotchExposedVariable>();
            v->kind = k;
            made.push_back(std::move(v));
        };
        switch (kind)
        {
        case NotchKind_Float: plain(NotchVar_Float); break;
        case NotchKind_Colour: plain(NotchVar_Colour); break;
        case NotchKind_Int: plain(NotchVar_Int); break;
        case NotchKind_String: plain(NotchVar_String); break;
        case NotchKind_Enum: plain(NotchVar_Enum); break;
        case NotchKind_CameraParams: plain(NotchVar_Camera); break;
        case NotchKind_Image:
        {
            auto v = std::make_unique<NotchExposedTextureVariable>();
            v->kind = NotchVar_Texture;
            made.push_back(std::move(v));
            break;
        }
        case NotchKind_PosQuat:
            if (floats && f && f->valueCount == 7)
            {
                plain(NotchVar_Position);
                plain(NotchVar_Rotation);
            }
            break;
        case NotchKind_PosRotScale:
        case NotchKind_PosQuatScale:
        case NotchKind_Matrix4x4:
            if (floats && f)
            {
                auto v = std::make_unique<NotchExposedTransformArrayVariable>();
                v->kind = NotchVar_TransformArray;
                v->sourceKind = kind;
                v->elementCount = f->arrayElementCount;
                made.push_back(std::move(v));
            }
            break;
        default: break;
        }
        const std::string base = p->readable && !p->group.empty() ? p->group + " > " + p->name : p->name;
        for (auto& v : made)
        {
            std::string display = base;
            if (v->kind == NotchVar_Position) display += "_[Pos]";
            if (v->kind == NotchVar_Rotation) display += "_[Rot]";
            if (auto* t = dynamic_cast<NotchExposedTransformArrayVariable*>(v.get()))
            {
                display += '_';
                display += std::to_string(t->elementCount);
                display += "x[[Pos][Rot][Sca]]";
            }
            // A unit in brackets after a blank goes: "Speed (m/s)" shows as "Speed".
            const size_t bracket = display.rfind('(');
            if (bracket != std::string::npos && bracket != 0) display = display.substr(0, bracket - 1);
            v->displayName = display;
            v->id = p->id;
            v->group = p->group;
            v->property = p;
            (p->readable ? layer.outputs : layer.inputs).push_back(std::move(v));
        }
    }
    auto byGroup = [](const auto& a, const auto& b) { return a->group < b->group; };
    std::stable_sort(layer.inputs.begin(), layer.inputs.end(), byGroup);
    std::stable_sort(layer.outputs.begin(), layer.outputs.end(), byGroup);
}

bool VPlayNotchBlockNode::ReadLayers()
{
    if (!instance) return false;
    ClearLayers();
    const auto& blockLayers = instance->Layers();
    if (!blockLayers.empty())
    {
        for (const auto& l : blockLayers)
        {
            if (instance->CurrentLayer() != l.get()) instance->SelectLayer(l->guid);
            auto record = std::make_unique<NotchBlockLayer>();
            record->name = l->name;
            record->index = static_cast<int32_t>(layers.size());
            BuildNotchVariables(*record, instance->GetActiveProperties());
            MapVariablesToPins(*record);
            layers.push_back(std::move(record));
        }
    }
    else
    {
        auto record = std::make_unique<NotchBlockLayer>();
        record->name = "Default";
        record->index = 0;
        BuildNotchVariables(*record, instance->GetActiveProperties());
        MapVariablesToPins(*record);
        layers.push_back(std::move(record));
    }
    return !layers.empty();
}

void VPlayNotchBlockNode::ClearLayers()
{
    layers.clear();
    currentLayer = 0;
}

void VPlayNotchBlockNode::OnPinsChanged()
{
    OnPropertyChanged(998);
    OnPropertyChanged(999);
    if (currentLayer >= 0 && static_cast<size_t>(currentLayer) < layers.size())
        MapVariablesToPins(*layers[static_cast<size_t>(currentLayer)]);
}

void VPlayNotchBlockNode::MapVariablesToPins(NotchBlockLayer& layer)
{
    // The two halves of a position-rotation property carry the same id: the n-th variable of
    // an id takes the n-th pin of that id and data type.
    auto map = [this](auto& variables, const auto& pins, bool isInput) {
        for (size_t i = 0; i < variables.size(); ++i)
        {
            NotchExposedVariable& v = *variables[i];
            int earlier = 0;
            for (size_t j = 0; j < i; ++j)
                if (variables[j]->id == v.id) ++earlier;
            v.pinIndex = -1;
            const int32_t type = NotchPinTypeOfKind(v.kind);
            int seen = 0;
            for (size_t k = 0; k < pins.size(); ++k)
            {
                const auto* pin = pins[k];
                if (!pin || pin->attribute != v.id || pin->DataTypeId() == PinDataType_GroupName) continue;
                if (pin->DataTypeId() != type) continue;
                if (seen++ == earlier)
                {
                    v.pinIndex = static_cast<int32_t>(k);
                    break;
                }
            }
            if (v.pinIndex >= 0) continue;
            const size_t at = isInput ? FindInput(v.displayName) : FindOutput(v.displayName);
            if (at < pins.size()) v.pinIndex = static_cast<int32_t>(at);
        }
    };
    map(layer.inputs, inputs, true);
    map(layer.outputs, outputs, false);
}

bool VPlayNotchBlockNode::LayerNamesDiffer()
{
    if (UiVersion.Value() == 0 || UiVersion.Value() == 1) return true;
    if (layers.empty()) return false;
    if (!layerPin) return true;
    if (layerPin->labels.Size() != layers.size()) return true;
    for (size_t i = 0; i < layers.size(); ++i)
        if (*layerPin->labels.At(i) != layers[i]->name) return true;
    return false;
}

bool VPlayNotchBlockNode::InterfaceDiffers()
{
    if (layers.empty()) return true;
    const size_t n = static_cast<size_t>(StandardInputCount());
    const NotchBlockLayer& layer = *layers[static_cast<size_t>(std::clamp<int>(currentLayer, 0, static_cast<int>(layers.size()) - 1))];
    size_t ins = 0, outs = 0;
    for (size_t i = n; i < inputs.size(); ++i)
        if (inputs[i] && inputs[i]->DataTypeId() != PinDataType_GroupName) ++ins;
    for (size_t i = 1; i < outputs.size(); ++i)
        if (outputs[i] && outputs[i]->DataTypeId() != PinDataType_GroupName) ++outs;
    if (ins != layer.inputs.size() || outs != layer.outputs.size()) return true;
    if (interfaceDiffersFlag) return true;
    for (const auto& v : layer.inputs)
        if (!v->MatchesPin(inputs) || inputs[static_cast<size_t>(v->pinIndex)]->name != v->displayName)
            return interfaceDiffersFlag = true;
    for (const auto& v : layer.outputs)
        if (!v->MatchesPin(outputs) || outputs[static_cast<size_t>(v->pinIndex)]->name != v->displayName)
            return interfaceDiffersFlag = true;
    return false;
}

bool VPlayNotchBlockNode::RefreshLayerLabels()
{
    if (!LayerNamesDiffer() || layers.empty() || !layerPin) return false;
    std::vector<std::string> names;
    for (const auto& l : layers) names.push_back(l->name);
    if (names.empty()) names.push_back("Default");
    layerPin->labels.SetSilently(names);
    layerPin->mode.SetSilently(1);
    layerPin->SetEnumerator(0);
    return true;
}

void VPlayNotchBlockNode::CheckInterfaceChange()
{
    if (!LayerNamesDiffer() && !InterfaceDiffers()) return;
    const int32_t a = NotchChangeCounterOf(assetPin);
    const int32_t l = NotchChangeCounterOf(layerPin);
    if (layerPin ? (l == rememberedLayerCounter && a == rememberedAssetCounter) : a == rememberedAssetCounter) return;
    rememberedAssetCounter = a;
    rememberedLayerCounter = l;
    if (statusBits == 0)
    {
        SetStatusBits(NodeStatus_NeedsUiRebuild);
        loadResult = NotchLoad_NeedsRebuild;
    }
    const bool force = RefreshLayerLabels();
    ScopedUndoStep step("");
    RebuildInterface(force);
}

bool VPlayNotchBlockNode::RebuildInterface(bool force)
{
    if (layers.empty()) return false;
    if (force || InterfaceDiffers())
    {
        const size_t n = static_cast<size_t>(StandardInputCount());
        // A variable group bound to the node lets go of the pins that go, and is made again
        // for the new ones once they are there.
        auto* owner = dynamic_cast<VLayerWindow*>(window);
        const bool hadGroup = owner && owner->ReleaseNodeVariableGroup(this);
        for (size_t i = inputs.size(); i > n; --i)
            while (inputs[i - 1] && inputs[i - 1]->IsConnected())
            {
                const size_t before = inputs[i - 1]->connections.size();
                RemoveConnectionOfPin(inputs[i - 1]);
                if (inputs[i - 1]->connections.size() == before) break;
            }
        for (size_t i = outputs.size(); i > 1; --i)
            while (outputs[i - 1] && outputs[i - 1]->IsConnected())
            {
                const size_t before = outputs[i - 1]->connections.size();
                RemoveConnectionOfPin(outputs[i - 1]);
                if (outputs[i - 1]->connections.size() == before) break;
            }
        while (inputs.size() > n)
        {
            NotchRecordRemoved(inputs.back());
            DestroyPin(inputs.back());
            inputs.pop_back();
        }
        while (outputs.size() > 1)
        {
            NotchRecordRemoved(outputs.back());
            DestroyPin(outputs.back());
            outputs.pop_back();
        }
        if (UiVersion.Value() != 2)
        {
            const size_t before = inputs.size();
            AddStandardInputs();
            // The five-input layout kept inputs of its own after "Asset": one of a current name
            // and type stands in for its fresh pin (value and wire kept), the others go. The
            // node then holds the six current inputs once each, as every later rebuild and
            // check counts them; appended after the old ones, a later rebuild cut the fresh
            // Layer, Render, Play mode and Timecode off as if they were the block's pins.
            const auto head = inputs.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(before, 1));
            std::vector<VNodeInput*> layout(inputs.begin(), head);
            std::vector<VNodeInput*> older(head, inputs.begin() + static_cast<std::ptrdiff_t>(before));
            std::vector<VNodeInput*> made;
            for (size_t i = before; i < inputs.size(); ++i)
            {
                VNodeInput* fresh = inputs[i];
                const auto kept = std::find_if(older.begin(), older.end(), [fresh](VNodeInput* in) {
                    return in && in->name == fresh->name && in->DataTypeId() == fresh->DataTypeId();
                });
                if (kept != older.end())
                {
                    layout.push_back(*kept);
                    older.erase(kept);
                    DestroyPin(fresh);
                    continue;
                }
                // An older node kept its render size beside its pins ("Size"): the Resolution
                // input it is given now holds that size, not the one a new node starts with.
                if (auto* size = dynamic_cast<VXResolutionInput*>(fresh)) size->value.SetSilently(resolution);
                layout.push_back(fresh);
                made.push_back(fresh);
            }
            const auto playMode = std::find_if(layout.begin(), layout.end(), [](VNodeInput* in) {
                return in && in->name == "Play mode" && in->DataTypeId() == PinDataType_Integer;
            });
            auto* mode = playMode != layout.end() ? dynamic_cast<VIntegerInput*>(*playMode) : nullptr;
            for (VNodeInput* gone : older)
            {
                if (!gone) continue;
                // The old "Free run" switch lives on as the Play mode it stood for.
                if (auto* run = dynamic_cast<VBooleanInput*>(gone);
                    run && run->name == "Free run" && run->GetValue() && mode && mode->connections.empty())
                {
                    mode->value.SetSilently(1);
                    mode->defaultValue.SetSilently(1);
                }
                while (gone->IsConnected())
                {
                    const size_t connected = gone->connections.size();
                    RemoveConnectionOfPin(gone);
                    if (gone->connections.size() == connected) break;
                }
                NotchRecordRemoved(gone);
                DestroyPin(gone);
            }
            inputs = std::move(layout);
            for (VNodeInput* pin : made) NotchRecordCreated(pin);
            OnPropertyChanged(998);
            UiVersion.SetSilently(2);
            RefreshLayerLabels();
        }
        NotchBlockLayer& layer = *layers[static_cast<size_t>(std::clamp<int>(currentLayer, 0, static_cast<int>(layers.size()) - 1))];
        for (auto& v : layer.inputs)
        {
            if (instance && v->property) instance->RefreshValueText(*v->property);
            const std::string text = v->property ? v->property->valueText : std::string();
            VXGroupSeparatorInput* separator = nullptr;
            if (!v->group.empty())
            {
                // By its very name: the pins' name lookup takes "/" for a choice of names and
                // stops before a "[", so "Rig/Arm" would find no separator of its own and
                // "Hand [Right]" would find "Hand [Left]".
                for (VNodeInput* in : inputs)
                    if (in && in->DataTypeId() == PinDataType_GroupName && in->name == v->group)
                        separator = dynamic_cast<VXGroupSeparatorInput*>(in);
                if (!separator)
                {
                    separator = dynamic_cast<VXGroupSeparatorInput*>(
                        AddInput(PinDataType_GroupName, v->group.c_str(), nullptr, v->id.c_str()));
                    NotchRecordCreated(separator);
                }
            }
            VNodeInput* pin = AddInput(NotchPinTypeOfKind(v->kind), v->displayName.c_str(), nullptr, v->id.c_str());
            if (!pin) continue;
            switch (v->kind)
            {
            case NotchVar_Float:
                if (auto* f = dynamic_cast<VXFloatInput*>(pin))
                {
                    const float value = NotchTextToFloat(text);
                    f->value.SetSilently(value);
                    f->defaultValue.SetSilently(value);
                    if (auto* range = dynamic_cast<NotchExposedPropertyFloat*>(v->property); range && range->hasRange)
                    {
                        f->minimum.SetSilently(range->minimum);
                        f->maximum.SetSilently(range->maximum);
                    }
                    f->dragRate.SetSilently(kDragRate001x);
                }
                break;
            case NotchVar_Colour:
                if (auto* c = dynamic_cast<VColorInput*>(pin))
                {
                    const PinColor value = NotchColourOfText(text);
                    c->value.SetSilently(value);
                    c->defaultValue.SetSilently(value);
                }
                break;
            case NotchVar_Int:
            case NotchVar_Enum:
                if (auto* i = dynamic_cast<VIntegerInput*>(pin))
                {
                    i->value.SetSilently(NotchTextToInt(text));
                    i->defaultValue.SetSilently(NotchTextToInt(text));
                }
                break;
            case NotchVar_String:
                if (auto* s = dynamic_cast<VStringInput*>(pin))
                {
                    // Up to the first byte that is not plain ASCII.
                    const auto end = std::find_if(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
                    s->SetValue(std::string(text.begin(), end));
                }
                break;
            default: break;
            }
            if (separator)
            {
                separator->AddToGroup(pin);
                pin->group = separator;
            }
            NotchRecordCreated(pin);
            v->pinIndex = static_cast<int32_t>(inputs.size() - 1);
        }
        for (auto& v : layer.outputs)
        {
            VNodeOutput* pin = AddOutput(NotchPinTypeOfKind(v->kind), v->displayName.c_str(), nullptr, v->id.c_str());
            if (!pin) continue;
            NotchRecordCreated(pin);
            v->pinIndex = static_cast<int32_t>(outputs.size() - 1);
        }
        UiVersion.SetSilently(2);
        legacyBuild = false;
        // The pins fit the block again: the next check starts from what it sees then, so a
        // later Asset or Layer change does not throw away the user's wires for nothing.
        interfaceDiffersFlag = false;
        OnPropertyChanged(998);
        OnPropertyChanged(999);
        if (hadGroup)
        {
            // The group takes the inputs' own values: the Layer input's must be the layer now
            // playing, or a layer chosen through the group's variable would be undone by it.
            if (layerPin) layerPin->value.SetSilently(currentLayer);
            owner->CreateNodeVariableGroup(this, true);
        }
    }
    loadResult = NotchLoad_Ok;
    if (statusBits != 0) ClearStatusBits(statusBits);  // marked, so the tooltip drops them
    return true;
}

bool VPlayNotchBlockNode::SelectLayer(int index)
{
    if (!instance || index < 0 || index >= static_cast<int>(layers.size())) return false;
    currentLayer = index;
    const auto& blockLayers = instance->Layers();
    if (static_cast<size_t>(index) < blockLayers.size() && instance->CurrentLayer() != blockLayers[static_cast<size_t>(index)].get())
        instance->SelectLayer(blockLayers[static_cast<size_t>(index)]->guid);
    return true;
}

void VPlayNotchBlockNode::SendTexture(NotchExposedTextureVariable& v)
{
    auto* pin = dynamic_cast<VTextureInput*>(inputs[static_cast<size_t>(v.pinIndex)]);
    NodeTextureRef texture = pin && !pin->connections.empty() ? pin->ReadTexture() : nullptr;
    if (!texture)
    {
        if (v.framebuffer) v.Release();
        return;
    }
    if (v.framebuffer && (v.width != texture->GetWidth() || v.height != texture->GetHeight())) v.Release();
    NotchHost* host = GetNotchHost();
    const int format = host ? host->Format() : NotchFormat_RGBA8;
    if (!v.framebuffer)
    {
        // In the block's own texture format, as every texture the host shares with it.
        GlFbo::Format f;
        f.colourInternalFormat = GlFormatOfSharedFormat(format);
        v.framebuffer = f.colourInternalFormat ? GlFbo::Create(texture->GetWidth(), texture->GetHeight(), f) : nullptr;
        if (!v.framebuffer) return;
        v.width = texture->GetWidth();
        v.height = texture->GetHeight();
        UpdateVramUsage();
    }
    // The input's picture at its own size, from the lower left.
    ClearAndBlitTexture(texture->GetId(), v.framebuffer->GetId(), v.width, v.height, 0, 0, v.width, v.height,
                        GL_NEAREST);
    v.framebuffer->MarkWritten();
    NotchTargetTexture record{sizeof(NotchTargetTexture), v.framebuffer->GetColourTexture(), v.width, v.height, format};
    instance->SetTexture(*v.property, &record);
}

void VPlayNotchBlockNode::TransferValues(bool beforeRender)
{
    if (!instance || layers.empty()) return;
    NotchBlockLayer& layer = *layers[static_cast<size_t>(std::clamp<int>(currentLayer, 0, static_cast<int>(layers.size()) - 1))];
    if (beforeRender)
    {
        float buffer[7] = {};
        for (auto& v : layer.inputs)
        {
            if (!v->MatchesPin(inputs) || !v->property)
            {
                loadResult = NotchLoad_NeedsRebuild;
                continue;
            }
            VNodeInput* pin = inputs[static_cast<size_t>(v->pinIndex)];
            if (!NotchInputFits(v->kind, pin))
            {
                loadResult = NotchLoad_NeedsRebuild;
                continue;
            }
            NotchExposedProperty& p = *v->property;
            switch (v->kind)
            {
            case NotchVar_Float:
            {
                float value = 0.0f;
                auto* f = static_cast<VXFloatInput*>(pin);
                if (f->connections.empty())
                    value = *f->value.ValuePtr();
                else if (const auto* out = dynamic_cast<const VXFloatOutput*>(f->connections.front()))
                    value = out->value;
                else if (const auto* tc = dynamic_cast<const VXTimeCodeOutput*>(f->connections.front()))
                    value = tc->GetSeconds();
                instance->SetFloatValues(p, &value, 1);
                break;
            }
            case NotchVar_Colour:
            {
                const PinColor c = static_cast<VColorInput*>(pin)->GetValue();
                const float values[4] = {c.r, c.g, c.b, c.a};
                instance->SetFloatValues(p, values, 4);
                break;
            }
            case NotchVar_Int:
            case NotchVar_Enum: instance->SetIntValue(p, static_cast<VIntegerInput*>(pin)->GetValue()); break;
            case NotchVar_String: instance->SetText(p, static_cast<VStringInput*>(pin)->GetValue()); break;
            case NotchVar_Texture: SendTexture(static_cast<NotchExposedTextureVariable&>(*v)); break;
            case NotchVar_Camera:
            {
                auto* cam = static_cast<VCapturePropertiesInput*>(pin);
                float values[13] = {1.400441f, 1.744835f, -12.864326f, -0.034955f, -0.046205f, -0.001618f, 0.998319f,
                                    1.784803f, 3.171595f, 0.1f, 300.0f, 0.0f, 0.0f};
                if (!cam->connections.empty())
                {
                    const CaptureProperties c = cam->GetValue();
                    const glm::quat q(c.rotation[3], c.rotation[0], c.rotation[1], c.rotation[2]);
                    glm::vec3 up = q * glm::vec3(0, 1, 0), forward = q * glm::vec3(0, 0, 1);
                    up.x = -up.x;
                    forward.x = -forward.x;
                    const glm::vec3 back = -forward;
                    const glm::vec3 right = glm::normalize(glm::cross(up, back));
                    const glm::vec3 up2 = glm::cross(back, right);
                    const glm::quat r = glm::quat_cast(glm::mat3(right, up2, back));
                    const float t = std::tan(c.fieldOfView * 3.14159265f / 180.0f * 0.5f);
                    const float out[13] = {-c.position[0], c.position[1], c.position[2], r.x, r.y, r.z, r.w,
                                           1.0f / (c.aspectRatio * t), 1.0f / t, c.nearClip, c.farClip, 0.0f, 0.0f};
                    std::copy(std::begin(out), std::end(out), values);
                }
                instance->SetFloatValues(p, values, 13);
                break;
            }
            case NotchVar_Position:
            {
                const glm::vec3 value = static_cast<VVec3Input*>(pin)->GetValue();
                buffer[0] = value.x;
                buffer[1] = value.y;
                buffer[2] = value.z;
                break;
            }
            case NotchVar_Rotation:
            {
                const glm::vec4 q = NotchQuaternionOfEuler(static_cast<VVec3Input*>(pin)->GetValue());
                buffer[3] = q.x;
                buffer[4] = q.y;
                buffer[5] = q.z;
                buffer[6] = q.w;
                instance->SetFloatValues(p, buffer, 7);
                break;
            }
            case NotchVar_TransformArray:
            {
                auto& t = static_cast<NotchExposedTransformArrayVariable&>(*v);
                const int per = t.sourceKind == NotchKind_PosRotScale ? 9 : t.sourceKind == NotchKind_PosQuatScale ? 10 : 16;
                // A transform or matrix that is no array still holds one element: it takes the
                // first transform of the pin rather than nothing.
                const int elements = std::max(1, t.elementCount);
                std::vector<float> values(static_cast<size_t>(per * elements), 0.0f);
                const std::vector<transform3d> list = static_cast<VXTransformArrayInput*>(pin)->GetValue();
                const size_t count = std::min(static_cast<size_t>(elements), list.size());
                for (size_t i = 0; i < count; ++i)
                {
                    float* e = values.data() + i * static_cast<size_t>(per);
                    const transform3d& x = list[i];
                    if (per == 9)
                        for (int k = 0; k < 9; ++k) e[k] = x[k];
                    else if (per == 10)
                    {
                        const glm::vec4 q = NotchQuaternionOfEuler(x.rotation);
                        const float row[10] = {x.position.x, x.position.y, x.position.z, q.x, q.y, q.z, q.w,
                                               x.scale.x, x.scale.y, x.scale.z};
                        std::copy(std::begin(row), std::end(row), e);
                    }
                    else
                    {
                        glm::mat4 m = glm::translate(glm::mat4(1.0f), x.position);
                        m = glm::rotate(m, glm::radians(x.rotation.x), glm::vec3(1, 0, 0));
                        m = glm::rotate(m, glm::radians(x.rotation.y), glm::vec3(0, 1, 0));
                        m = glm::rotate(m, glm::radians(x.rotation.z), glm::vec3(0, 0, 1));
                        m = glm::scale(m, x.scale);
                        for (int c = 0; c < 4; ++c)
                            for (int r = 0; r < 4; ++r) e[c * 4 + r] = m[c][r];
                    }
                }
                instance->SetFloatValues(p, values.data(), static_cast<int>(values.size()));
                break;
            }
            default: break;
            }
        }
        return;
    }
    for (auto& v : layer.outputs)
    {
        if (!v->MatchesPin(outputs) || !v->property)
        {
            loadResult = NotchLoad_NeedsRebuild;
            continue;
        }
        instance->RefreshValueText(*v->property);
        const std::string& text = v->property->valueText;
        VNodeOutput* pin = outputs[static_cast<size_t>(v->pinIndex)];
        if (!NotchOutputFits(v->kind, pin))
        {
            loadResult = NotchLoad_NeedsRebuild;
            continue;
        }
        switch (v->kind)
        {
        case NotchVar_Float: static_cast<VXFloatOutput*>(pin)->value = NotchTextToFloat(text); break;
        case NotchVar_Colour: static_cast<VColorOutput*>(pin)->value = NotchColourOfText(text); break;
        case NotchVar_Int:
        case NotchVar_Enum: static_cast<VIntegerOutput*>(pin)->value = NotchTextToInt(text); break;
        case NotchVar_String: static_cast<VStringOutput*>(pin)->SetValue(text); break;
        case NotchVar_Camera:
        {
            // Fewer than the eleven numbers a camera needs: the output keeps what it had.
            const std::vector<float> parts = NotchSplitFloats(text);
            if (parts.size() < 11) break;
            CaptureProperties& c = static_cast<VCapturePropertiesOutput*>(pin)->value;
            c.position[0] = parts[0];
            c.position[1] = parts[1];
            c.position[2] = parts[2];
            c.rotation[0] = parts[4];
            c.rotation[1] = parts[5];
            c.rotation[2] = parts[6];
            c.rotation[3] = parts[3];
            c.fieldOfView = parts[7];
            c.aspectRatio = parts[8];
            c.nearClip = parts[9];
            c.farClip = parts[10];
            break;
        }
        default: break;
        }
    }
}
