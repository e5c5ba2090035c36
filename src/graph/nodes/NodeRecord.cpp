// The layer node's record in its window's JSON and the rebuilding of its pins from it, for
// project loads, layer templates, the clipboard and undo.
#include "graph/nodes/VLayerNode.h"

#include "core/object/VXObject.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/StructuralPins.h"

#include <algorithm>
#include <limits>
#include <rapidjson/document.h>
#include <vector>

namespace
{
// A node type that a faulty plug-in build wrote with broken pin records; its pins are left
// as the constructor made them and the node says it is corrupted.
constexpr const char* kCorruptedTypeName = "Custom Osmer 2024 Transform";
// Files written before 4.5.2 number the pin data types from 37 on one lower.
constexpr int32_t kLastShiftedVersion = 451;
constexpr int32_t kFirstShiftedType = 37;
constexpr int kInputsChanged = 998;
constexpr int kOutputsChanged = 999;

// Pins once called "Location" are called "Position" now; the first occurrence is renamed.
std::string StoredPinName(const JsonValue& element)
{
    std::string name;
    ReadJsonString("Description", element, name);
    size_t at = name.find("Location");
    if (at != std::string::npos) name.replace(at, 8, "Position");
    return name;
}

int32_t ShiftedType(int32_t type)
{
    const int32_t version = LoadingProjectVersion();
    const bool shifted = version >= 1 && version <= kLastShiftedVersion && type >= kFirstShiftedType &&
                         type < std::numeric_limits<int32_t>::max();
    return shifted ? type + 1 : type;
}


bool HasIntegerType(const JsonValue& element)
{
    const JsonValue* type = FindJsonMember("Type", element);
    return type && type->IsInt();
}

bool HasNameAndType(const JsonValue& element)
{
    return element.IsObject() && FindJsonMember("Description", element) && FindJsonMember("Type", element);
}

template <class Pin>
void Erase(std::vector<Pin*>& list, VNodeInputOutput* pin)
{
    list.erase(std::remove(list.begin(), list.end(), pin), list.end());
}

void WritePinList(JsonWriter& w, const char* key, const auto& pins)
{
    w.Key(key);
    w.StartArray();
    for (VNodeInputOutput* pin : pins)
        if (pin) pin->WriteJson(w);
    w.EndArray();
}

bool ReadLifeline(const JsonValue& value, const char* key)
{
    const JsonValue* m = FindJsonMember(key, value);
    return m && (m->IsObject() || m->IsArray());
}

void ReadAcceptedBool(const JsonValue& value, const char* key, VXProperty<bool>& property)
{
    if (const JsonValue* m = FindJsonMember(key, value))
    {
        property.Store(m->IsBool() && m->GetBool());
        property.Accept();
    }
}
} // namespace

// Takes a pin out of every group and wire list that refers to it, then deletes it; the node
// removes it from its own list. The window drops the wires that still end at it first, so
// that none of its wires is left pointing at a deleted pin.
void DestroyPin(VNodeInputOutput* pin)
{
    if (!pin) return;
    if (pin->ownerNode && pin->ownerNode->window) pin->ownerNode->window->ForgetPin(pin);
    if (pin->IsConnected()) pin->RemoveConnections();
    if (pin->group) Erase(pin->group->members, pin);
    if (pin->outputGroup) Erase(pin->outputGroup->members, pin);
    pin->group = nullptr;
    pin->outputGroup = nullptr;
    if (auto* g = dynamic_cast<VXGroupSeparatorInput*>(pin))
        for (VNodeInputOutput* member : g->members) member->group = nullptr;
    if (auto* g = dynamic_cast<VXGroupSeparatorOutput*>(pin))
        for (VNodeInputOutput* member : g->members) member->outputGroup = nullptr;
    if (auto* input = dynamic_cast<VNodeInput*>(pin))
    {
        for (VNodeOutput* other : input->connections)
            if (other) Erase(other->connections, input);
        input->connections.clear();
    }
    if (auto* output = dynamic_cast<VNodeOutput*>(pin))
    {
        for (VNodeInput* other : output->connections)
            if (other) Erase(other->connections, output);
        output->connections.clear();
    }
    delete pin;
}

void VLayerNode::WriteJson(JsonWriter& w)
{
    w.Key("ElementType");
    w.Int(0);
    if (VXObject* owner = window ? window->OwnerObject() : nullptr)
    {
        w.Key("Window");
        w.Uint(owner->VXId());
    }
    WriteJsonBase(w);
    w.Key("Passthrough");
    w.Bool(Passthrough.Value());
    w.Key("Preview");
    w.Bool(preview);
    if (HasInLife() && InLife)
    {
        w.Key("InLife");
        InLife->WriteJson(w);
    }
    if (HasOutLife() && OutLife)
    {
        w.Key("OutLife");
        OutLife->WriteJson(w);
    }
    WritePinList(w, "Inputs", inputs);
    WritePinList(w, "Outputs", outputs);
    w.Key("Data");
    WriteData(w);
}

void VLayerNode::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadJsonBase(value);
    ReadAcceptedBool(value, "Passthrough", Passthrough);
    if (const JsonValue* m = FindJsonMember("Preview", value)) preview = m->IsBool() && m->GetBool();
    if (ReadLifeline(value, "InLife"))
    {
        if (!InLife) CreateInLife();
        InLife->ReadJson(value["InLife"]);
    }
    if (ReadLifeline(value, "OutLife"))
    {
        if (!OutLife) CreateOutLife();
        OutLife->ReadJson(value["OutLife"]);
    }
    std::string typeName;
    if (ReadJsonString("_name", value, typeName) && typeName == kCorruptedTypeName)
    {
        SetStatusBits(NodeStatus_Corrupted);
        return;
    }
    ReadInputs(value, false);
    ReadOutputs(value, false);
    if (const JsonValue* data = FindJsonMember("Data", value)) ReadData(*data);
}

void VLayerNode::ReadInputs(const JsonValue& value, bool trim)
{
    const JsonValue* list = value.IsObject() ? FindJsonMember("Inputs", value) : nullptr;
    if (!list || !(list->IsArray() || list->IsObject())) return;
    const std::vector<const JsonValue*> elements = JsonContainerElements(*list);
    const bool dynamic = (nodeFlags & NodeFlag_DynamicPins) != 0;

    // With dynamic pins the records make the pins; made[i] is the pin of element i, so that a
    // record whose type makes no pin does not shift the later records onto the wrong pins.
    std::vector<VNodeInput*> made(elements.size(), nullptr);
    if (dynamic)
    {
        for (VNodeInput* pin : inputs) DestroyPin(pin);
        inputs.clear();
        for (size_t i = 0; i < elements.size(); ++i)
        {
            const JsonValue& e = *elements[i];
            if (!e.IsObject() || !FindJsonMember("Description", e) || !HasIntegerType(e)) continue;
            const std::string name = StoredPinName(e);
            made[i] = AddInput(ShiftedType(e["Type"].GetInt()), name.c_str(), nullptr, nullptr);
        }
        OnPropertyChanged(kInputsChanged);
    }
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const JsonValue& e = *elements[i];
        if (!HasNameAndType(e)) continue;
        VNodeInput* pin = nullptr;
        if (dynamic)
            pin = made[i];
        else
        {
            // Where several inputs share the name (the two "Input"s of Float to vec2), the
            // record goes to the input at its own place, as for outputs; the last one of the
            // name would take every record and the others would lose their values.
            int count = 0;
            const std::string name = StoredPinName(e);
            size_t at = FindInput(name, &count, false);
            if (count > 1 && InputAnswersTo(i, name)) at = i;
            if (at < inputs.size()) pin = inputs[at];
        }
        if (!pin) continue;
        pin->ResetRange();
        pin->ReadJson(e);
    }
    if (trim)
    {
        // The pins the node was built with stay whatever the record holds.
        while (inputs.size() > elements.size() && !(inputs.back() && inputs.back()->builtIn))
        {
            DestroyPin(inputs.back());
            inputs.pop_back();
        }
        return;
    }
    ResolvePinGroups(inputs, {});
}

void VLayerNode::ReadOutputs(const JsonValue& value, bool trim)
{
    const JsonValue* list = value.IsObject() ? FindJsonMember("Outputs", value) : nullptr;
    if (!list || !(list->IsArray() || list->IsObject())) return;
    const std::vector<const JsonValue*> elements = JsonContainerElements(*list);
    const bool dynamic = (nodeFlags & NodeFlag_DynamicPins) != 0;

    std::vector<VNodeOutput*> made(elements.size(), nullptr);
    if (dynamic)
    {
        for (VNodeOutput* pin : outputs) DestroyPin(pin);
        outputs.clear();
        for (size_t i = 0; i < elements.size(); ++i)
        {
            const JsonValue& e = *elements[i];
            if (!e.IsObject() || !FindJsonMember("Description", e) || !HasIntegerType(e)) continue;
            const std::string name = StoredPinName(e);
            made[i] = AddOutput(ShiftedType(e["Type"].GetInt()), name.c_str(), nullptr, nullptr);
        }
        OnPropertyChanged(kOutputsChanged);
    }
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const JsonValue& e = *elements[i];
        if (!HasNameAndType(e)) continue;
        VNodeOutput* pin = nullptr;
        if (dynamic)
            pin = made[i];
        else
        {
            // Several outputs of one name: the record goes to the output at its own position when
            // that output has the name, else to the last of the name as a lone one would. An
            // output of another name taking it would take its id too, and with it the wires.
            int count = 0;
            const std::string name = StoredPinName(e);
            size_t at = FindOutput(name, &count);
            if (count > 1 && OutputAnswersTo(i, name)) at = i;
            if (at < outputs.size()) pin = outputs[at];
        }
        if (!pin) continue;
        pin->ReadJson(e);
    }
    if (trim)
    {
        while (outputs.size() > elements.size() && !(outputs.back() && outputs.back()->builtIn))
        {
            DestroyPin(outputs.back());
            outputs.pop_back();
        }
        return;
    }
    ResolvePinGroups({}, outputs);
}

void VLayerNode::MarkBuiltInPins()
{
    for (VNodeInput* pin : inputs)
        if (pin) pin->builtIn = true;
    for (VNodeOutput* pin : outputs)
        if (pin) pin->builtIn = true;
}

bool VLayerNode::ApplyPinUndo(const JsonValue& record, bool remove)
{
    if (!record.IsObject()) return false;
    if (remove)
    {
        std::string id;
        if (!ReadJsonString("ID", record, id)) return false;
        // A pin that still has wires stays, and so does one the node was built with.
        const auto removable = [&](VNodeInputOutput* pin) {
            if (pin->IsConnected()) return false;
            if (!pin->builtIn) return true;
            // The process's log, not the node's own LogMessage, which would take "Nodes" for
            // its format and drop the rest.
            ::LogMessage("Nodes", LogLevel_Warning, "A pin record names the built-in pin \"%s\" of \"%s\": it stays.",
                       pin->name.c_str(), GetTypeName().c_str());
            return false;
        };
        auto in = std::find_if(inputs.begin(), inputs.end(), [&](VNodeInput* p) { return p && p->UidText() == id; });
        if (in != inputs.end() && removable(*in))
        {
            DestroyPin(*in);
            inputs.erase(in);
        }
        auto out = std::find_if(outputs.begin(), outputs.end(), [&](VNodeOutput* p) { return p && p->UidText() == id; });
        if (out != outputs.end() && removable(*out))
        {
            DestroyPin(*out);
            outputs.erase(out);
        }
        OnPinsChanged();
        return true;
    }

    const JsonValue* isOutput = FindJsonMember("IsOutput", record);
    if (!isOutput || !HasIntegerType(record)) return false;
    const int32_t type = record["Type"].GetInt();
    std::string name;
    ReadJsonString("Description", record, name);
    if (!(isOutput->IsBool() && isOutput->GetBool()))
    {
        std::unique_ptr<VNodeInput> pin = CreateInputPin(type, std::string(), this, NewInputIndex());
        if (!pin) return false;  // a type without a pin class brings nothing back
        pin->ReadJson(record);
        pin->name = name;
        if (!pin->pendingGroupId.empty())
            for (VNodeInput* candidate : inputs)
                if (auto* g = dynamic_cast<VXGroupSeparatorInput*>(candidate); g && g->idText == pin->pendingGroupId)
                {
                    g->AddToGroup(pin.get());
                    break;
                }
        AppendInput(std::move(pin));
    }
    else
    {
        std::unique_ptr<VNodeOutput> pin = CreateOutputPin(type, std::string(), this);
        if (!pin) return false;
        pin->ReadJson(record);
        pin->name = name;
        if (!pin->pendingGroupId.empty())
            for (VNodeOutput* candidate : outputs)
                if (auto* g = dynamic_cast<VXGroupSeparatorOutput*>(candidate); g && g->idText == pin->pendingGroupId)
                {
                    g->AddToGroup(pin.get());
                    break;
                }
        AppendOutput(std::move(pin));
    }
    OnPinsChanged();
    return true;
}

void VLayerNode::ResetPinIds()
{
    if (HasInLife() && InLife) InLife->SetIdString(std::string());
    if (HasOutLife() && OutLife) OutLife->SetIdString(std::string());
    for (VNodeInput* pin : inputs)
        if (pin) pin->SetIdString(std::string());
    for (VNodeOutput* pin : outputs)
        if (pin) pin->SetIdString(std::string());
}
