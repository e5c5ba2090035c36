// The "Setup" record of a node window: writing and reading its program (nodes, wires, comment
// boxes, the variable list's identity), the readers of single elements that undo and redo use,
// and the lookup of a pin by its stored id.
#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/VMovableElement.h"
#include "core/object/VXTimelineElement.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/UniqueId.h"
#include "catalogue/LayerWindowSetup.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "graph/wires/VComment.h"
#include "platform/OutsideJson.h"
#include "ui/ScopedFlags.h"

#include <algorithm>
#include <cstring>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unordered_map>

namespace
{
bool IsLetterKey(const char* key)
{
    for (size_t i = 0; i < kObjectKeyLength; ++i)
    {
        char c = key[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// The id an element read from the setup gets. A key reference counts only when it is 16
// letters: project and template files are outside input, and keys are compared as 16 bytes.
ReaderId ChooseElementId(const JsonValue& json)
{
    ReaderId rid = ChooseReaderId(json);
    if (rid.key && !IsLetterKey(rid.key)) return ReaderId{};
    return rid;
}

// The pin's id that stored wires name: the read id while pins are matched within the document
// that is being read, otherwise the pin's own id.
bool PinIdEquals(const VNodeInputOutput* pin, const std::string& id, bool compareReadIds)
{
    if (!pin) return false;
    if (compareReadIds || CreationScopeDepth() > 0) return pin->idText == id;
    return std::strncmp(pin->Uid(), id.c_str(), kUniqueIdLength) == 0 && id.size() == kUniqueIdLength;
}

// Every pin of a node in the order regenerated ids are handed out and given back.
template <class F>
void ForEachPinForIds(VLayerNode* node, F f)
{
    if (node->InLife) f(static_cast<VNodeInputOutput*>(node->InLife));
    for (VNodeInput* pin : node->inputs) f(static_cast<VNodeInputOutput*>(pin));
    if (node->OutLife) f(static_cast<VNodeInputOutput*>(node->OutLife));
    for (VNodeOutput* pin : node->outputs) f(static_cast<VNodeInputOutput*>(pin));
}

// While objects are duplicated, the written program carries pin ids no live pin holds: the
// pins take fresh ids for the write and get theirs back afterwards. The variables written beside
// them name the fresh ids, so the copy's node groups know the copy's own inputs. One scope for
// the whole write of a window: the variables are written before the nodes.
class FreshPinIdsWhileWriting
{
public:
    explicit FreshPinIdsWhileWriting(const std::vector<VLayerNode*>& nodes)
    {
        if (!FreshPinIdFlag || sOpen) return;
        sOpen = mOwner = true;
        for (VLayerNode* node : nodes)
            ForEachPinForIds(node, [&](VNodeInputOutput* pin) {
                const std::string live = pin->UidText();
                std::string fresh;
                AssignNewUniqueId(pin->uid, fresh);
                RecordWrittenPinId(live, pin->UidText());
                mSaved.emplace_back(pin, live);
            });
    }
    ~FreshPinIdsWhileWriting()
    {
        if (!mOwner) return;
        for (auto& [pin, live] : mSaved)
        {
            ForgetWrittenPinId(live);
            RegisterUniqueId(pin->uid, live);
        }
        sOpen = false;
    }
    FreshPinIdsWhileWriting(const FreshPinIdsWhileWriting&) = delete;
    FreshPinIdsWhileWriting& operator=(const FreshPinIdsWhileWriting&) = delete;

private:
    static inline bool sOpen = false;
    bool mOwner = false;
    std::vector<std::pair<VNodeInputOutput*, std::string>> mSaved;
};

void RequestContentRefresh()
{
    if (auto& refresh = GetObjectModelHooks().requestContentRefresh) refresh();
}

uint32_t ReadElementId(const JsonValue& json, bool& present)
{
    present = false;
    const JsonValue* id = FindJsonMember("VXId", json);
    if (!id) return 0;
    ObjectRef ref = ReadObjectRefValue(*id);
    if (!ref.byId) return 0;
    present = true;
    return static_cast<uint32_t>(ref.id);
}

// The pins of a window by the id that stored wires name (the read id), each id giving the
// pin FindPinByKey would find first. A document's wires are bound through it, so that a large
// program is read in time proportional to its size.
class ReadPinIndex
{
public:
    explicit ReadPinIndex(const std::vector<VLayerNode*>& nodes)
    {
        for (VLayerNode* node : nodes)
        {
            if (!node) continue;
            for (VNodeInput* pin : node->inputs) Add(pin);
            for (VNodeOutput* pin : node->outputs) Add(pin);
            Add(node->InLife);
            Add(node->OutLife);
        }
    }
    VNodeInputOutput* Find(const std::string& id) const
    {
        auto it = pins.find(id);
        return it == pins.end() ? nullptr : it->second;
    }

private:
    void Add(VNodeInputOutput* pin)
    {
        if (pin) pins.emplace(pin->idText, pin);
    }
    std::unordered_map<std::string, VNodeInputOutput*> pins;
};

// The wire of a stored record, its pins looked up by the given function; null (and no object
// left behind) when the record or its pins do not make a wire.
template <class FindPin>
VConnection* WireFromJson(VLayerWindow& window, const JsonValue& json, FindPin findPin)
{
    std::string id0, id1;
    if (!ReadJsonString("Node0", json, id0) || !ReadJsonString("Node1", json, id1)) return nullptr;
    ReaderId rid = ChooseElementId(json);
    if (!rid.create) return nullptr;
    VConnection* connection = CreateObject<VConnection>(rid.id);
    if (rid.key) connection->SetKey(rid.key);

    VNodeInputOutput* pin0 = findPin(id0);
    VNodeInputOutput* pin1 = findPin(id1);
    // One end must really be an output and the other an input: the window joins them as those
    // classes, and a stored pin's flag alone does not make it one.
    auto joinable = [](VNodeInputOutput* out, VNodeInputOutput* in) {
        return dynamic_cast<VNodeOutput*>(out) && dynamic_cast<VNodeInput*>(in);
    };
    if (!pin0 || !pin1 || pin0->isOutput == pin1->isOutput ||
        !(pin0->isOutput ? joinable(pin0, pin1) : joinable(pin1, pin0)))
    {
        RemoveObject(connection);
        return nullptr;
    }
    connection->pin0 = pin0;
    connection->pin1 = pin1;
    connection->window = &window;
    return connection;
}
} // namespace

LayerWindowVariableHooks& GetLayerWindowVariableHooks()
{
    static LayerWindowVariableHooks hooks;
    return hooks;
}

TemplateVersionCheck& GetTemplateVersionCheck()
{
    static TemplateVersionCheck check;
    return check;
}

// ---- writing ------------------------------------------------------------------------------

void VLayerWindow::WriteSetupJson(JsonWriter& w)
{
    w.Key("Setup");
    w.StartObject();
    FreshPinIdsWhileWriting freshPins(nodes);
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    if (hooks.writeList && variables)
    {
        // "VXId", then "TemplateName" between it and "Variables", as stored programs hold them.
        hooks.writeList(*this, w);
        WriteElementsJson(w);
        w.EndObject();
        return;
    }
    // Without the variables subsystem the window writes back the list it read.
    w.Key("VXId");
    w.Uint(storedVariablesId);
    if (!sourceTemplateName.empty()) w.Member("TemplateName", sourceTemplateName);
    w.Key("Variables");
    if (storedVariablesJson.empty() || !WriteKeptJson(w, storedVariablesJson))
    {
        w.StartArray();
        w.EndArray();
    }
    WriteElementsJson(w);
    w.EndObject();
}

void VLayerWindow::WriteElementsJson(JsonWriter& w)
{
    FreshPinIdsWhileWriting freshPins(nodes);

    w.Key("Nodes");
    w.StartArray();
    for (VLayerNode* node : nodes)
    {
        w.StartObject();
        WriteObjectIdentity(*node, w);
        node->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();

    w.Key("Connections");
    w.StartArray();
    for (VConnection* connection : connections)
    {
        w.StartObject();
        WriteObjectIdentity(*connection, w);
        connection->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();

    w.Key("Comments");
    w.StartArray();
    for (VMovableElement* comment : comments)
    {
        w.StartObject();
        WriteObjectIdentity(*comment, w);
        comment->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
}

// ---- reading ------------------------------------------------------------------------------

void VLayerWindow::ReadSetupJson(const JsonValue& setup, VXObject* owner)
{
    if (owner) BindOwner(owner);

    std::string templateName;
    if (ReadJsonString("TemplateName", setup, templateName))
    {
        sourceTemplateName = templateName;
        bool newer = false;
        if (TemplateVersionCheck& check = GetTemplateVersionCheck(); check && check(templateName, newer))
            newerTemplateAvailable = newer;
    }

    // The variable list; without the variables subsystem the window keeps the identity it
    // would get and the stored "Variables" as they were read.
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    if ((ownerLayer || ownerStageObject || ownerContentPolygon) && hooks.readList && !variables)
    {
        hooks.readList(*this, setup);
    }
    else if (ownerLayer || ownerStageObject || ownerContentPolygon)
    {
        bool readVariables = true;
        if (CreationScopeDepth() > 0)
            storedVariablesId = AllocateObjectId(&setup);
        else if (FreshIdDepth() > 0)
            storedVariablesId = kPendingObjectId;
        else
        {
            ObjectRef ref = ReadObjectRef(setup);
            if (ref.valid && ref.byId)
                storedVariablesId = static_cast<uint32_t>(ref.id);
            else if (ref.valid)
                storedVariablesId = kPendingObjectId;
            else
            {
                // A list made without a stored reference gets the pending id and reads nothing.
                storedVariablesId = kPendingObjectId;
                readVariables = false;
            }
        }
        const JsonValue* stored = nullptr;
        if (readVariables && FindJsonContainerMember("Variables", setup, stored))
            storedVariablesJson = KeepJsonText(*stored);
    }

    ReadElementsJson(setup);
    if (hooks.afterSetupRead) hooks.afterSetupRead(*this);
    ApplyDmxAddress();
}

void VLayerWindow::ReadElementsJson(const JsonValue& setup)
{
    const JsonValue* member = nullptr;
    if (FindJsonContainerMember("Variables", setup, member)) BindLayerVariables();

    if (FindJsonContainerMember("Nodes", setup, member))
    {
        ClearContent();
        auto readNode = [&](const JsonValue& element) {
            if (VLayerNode* node = CreateNodeFromJson(element, this)) AddNode(node);
        };
        if (member->IsArray())
            for (const JsonValue& element : member->GetArray()) readNode(element);
        else
            for (auto it = member->MemberBegin(); it != member->MemberEnd(); ++it) readNode(it->value);
    }

    if (FindJsonContainerMember("Connections", setup, member))
    {
        const ReadPinIndex index(nodes);
        auto readConnection = [&](const JsonValue& element) {
            VConnection* connection =
                WireFromJson(*this, element, [&index](const std::string& id) { return index.Find(id); });
            if (!connection)
            {
                std::string id0 = "?", id1 = "?";
                ReadJsonString("Node0", element, id0);
                ReadJsonString("Node1", element, id1);
                ReportDroppedWire(id0, id1, "the pins are not there or cannot be joined");
                return;
            }
            // A file may hold two wires at one single-wire end; the later one is kept.
            if (VNodeInputOutput* end = SingleWireEnd(*connection))
                for (const VConnection* held : connections)
                    if (held->pin0 && held->pin1 && (held->pin0 == end || held->pin1 == end))
                        ReportDroppedWire(held->pin0->idText, held->pin1->idText,
                                          end->isOutput ? "a later wire leaves the same lifeline output, which runs one wire"
                                                        : "a later wire reaches the same data input, which reads one wire");
            AddConnection(connection);
        };
        if (member->IsArray())
            for (const JsonValue& element : member->GetArray()) readConnection(element);
        else
            for (auto it = member->MemberBegin(); it != member->MemberEnd(); ++it) readConnection(it->value);
    }

    if (FindJsonContainerMember("Comments", setup, member))
    {
        // A comment box without a usable reference is skipped.
        auto readComment = [&](const JsonValue& element) {
            if (VMovableElement* comment = CommentFromJson(element)) comments.push_back(comment);
        };
        if (member->IsArray())
            for (const JsonValue& element : member->GetArray()) readComment(element);
        else
            for (auto it = member->MemberBegin(); it != member->MemberEnd(); ++it) readComment(it->value);
    }

    for (VLayerNode* node : nodes) node->ResetPinIds();
}

// A stored wire that is dropped leaves the program running without it: the operator learns
// which, where and why.
void VLayerWindow::ReportDroppedWire(const std::string& id0, const std::string& id1, const char* why)
{
    VXObject* owner = OwnerObject();
    // A layer is its own node window, whose GetName is the window's; its own name is its text.
    const char* ownerName = nullptr;
    if (auto* element = dynamic_cast<VXTimelineElement*>(owner)) ownerName = element->Name.Text();
    else if (owner) ownerName = owner->GetName();
    LogMessage("Layers", LogLevel_Warning,
               "%s \"%s\": dropped a stored wire from pin \"%s\" to pin \"%s\": %s.",
               owner ? VXTypeName(owner->VXType) : "Node window", ownerName ? ownerName : "", id0.c_str(), id1.c_str(),
               why);
}

void VLayerWindow::BindLayerVariables()
{
    startVariable = durationVariable = fadeInVariable = fadeOutVariable = nullptr;
    channelVariable = universeVariable = nullptr;
    if (const auto& bind = GetLayerWindowVariableHooks().bindLayerVariables) bind(*this);
}

VMovableElement* VLayerWindow::CommentFromJson(const JsonValue& json)
{
    if (!json.IsObject() || !ChooseElementId(json).create) return nullptr;
    // A stored id another object holds is replaced by a fresh one at once, with a warning.
    auto* comment = CreateObjectFromJson<VComment>(json, VXType_LayerElement, glm::vec2(0.0f), glm::vec2(0.0f),
                                                   glm::vec4(0.3f, 0.42f, 0.55f, 0.6f));
    if (!comment) return nullptr;
    comment->ownerWindow = this;
    if (SuppressReadJsonDepth() == 0) comment->ReadJson(json);
    return comment;
}

VLayerNode* CreateNodeFromJson(const JsonValue& json, VLayerWindow* window)
{
    ReaderId rid = ChooseElementId(json);
    if (!rid.create) return nullptr;
    VLayerNode* node = CreateNodeFromJsonWithId(rid.id, json, window);
    if (node && rid.key) node->SetKey(rid.key);
    return node;
}

VLayerNode* CreateNodeFromJsonWithId(uint32_t requestedId, const JsonValue& json, VLayerWindow* window)
{
    int type = -1;
    if (!ReadJsonInt("Type", json, type) || type == -1) return nullptr;
    // A position needs two numbers; anything shorter counts as no position at all.
    const JsonValue* pos = FindJsonMember("Pos", json);
    if (!pos || !pos->IsArray() || pos->Size() < 2 || !(*pos)[0].IsNumber() || !(*pos)[1].IsNumber())
        return nullptr;
    glm::vec2 position(static_cast<float>((*pos)[0].GetDouble()), static_cast<float>((*pos)[1].GetDouble()));
    return CreateNodeWithId(requestedId, json, type, window, position);
}


VConnection* VLayerWindow::ConnectionFromJson(const JsonValue& json)
{
    return WireFromJson(*this, json, [this](const std::string& id) { return FindPinByKey(id, nodes, true); });
}

VNodeInputOutput* FindPinByKey(const std::string& id, std::vector<VLayerNode*> nodes, bool compareReadIds)
{
    for (VLayerNode* node : nodes)
    {
        if (!node) continue;
        for (VNodeInput* pin : node->inputs)
            if (PinIdEquals(pin, id, compareReadIds)) return pin;
        for (VNodeOutput* pin : node->outputs)
            if (PinIdEquals(pin, id, compareReadIds)) return pin;
        if (PinIdEquals(node->InLife, id, compareReadIds)) return node->InLife;
        if (PinIdEquals(node->OutLife, id, compareReadIds)) return node->OutLife;
    }
    return nullptr;
}

// ---- single elements for undo and redo ------------------------------------------------------

bool VLayerWindow::RemoveElementByJson(const JsonValue& json)
{
    int elementType = -1;
    bool hasId = false;
    uint32_t id = ReadElementId(json, hasId);
    if (!ReadJsonInt("ElementType", json, elementType) || !hasId) return false;
    // An element made since the last upkeep (a paste, the add-node menu) still waits in the
    // pending lists: it joins the window's lists first, so that an undo arriving before the
    // upkeep takes it rather than reporting it gone and letting it join the program later.
    AdoptPendingElements();
    focusElement = nullptr;

    if (elementType == 0)
    {
        auto it = std::find_if(nodes.begin(), nodes.end(), [&](VLayerNode* n) { return n->VXId() == id; });
        if (it != nodes.end())
        {
            VLayerNode* node = *it;
            ClearEventSlot(node);
            DropPendingWiresOf({node});
            for (size_t i = connections.size(); i-- > 0;)
            {
                VConnection* c = connections[i];
                bool touches = (c->pin0 && c->pin0->ownerNode == node) || (c->pin1 && c->pin1->ownerNode == node);
                if (!touches) continue;
                c->DetachFromPins();
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                RemoveObject(c);
            }
            EraseSelfRunning(node);
            nodes.erase(std::find(nodes.begin(), nodes.end(), node));
            RemoveObject(node);
        }
    }
    else if (elementType == 1)
    {
        auto it = std::find_if(connections.begin(), connections.end(),
                               [&](VConnection* c) { return c->VXId() == id; });
        if (it != connections.end())
        {
            VConnection* c = *it;
            c->DetachFromPins();
            connections.erase(it);
            RemoveObject(c);
        }
    }
    else if (elementType == 2)
    {
        auto it = std::find_if(comments.begin(), comments.end(),
                               [&](VMovableElement* c) { return c->VXId() == id; });
        if (it != comments.end())
        {
            VMovableElement* c = *it;
            comments.erase(it);
            RemoveObject(c);
        }
    }
    RequestContentRefresh();
    return true;
}

bool VLayerWindow::CreateElementFromJson(const JsonValue& json)
{
    int elementType = -1;
    if (!ReadJsonInt("ElementType", json, elementType)) return false;
    if (elementType == 0)
    {
        if (VLayerNode* node = CreateNodeFromJson(json, this))
        {
            node->BeginDrag();
            AddNode(node);
            ApplyNodeSearch();
        }
    }
    else if (elementType == 1)
    {
        if (VConnection* connection = ConnectionFromJson(json)) AddConnection(connection);
    }
    else if (elementType == 2)
    {
        if (VMovableElement* comment = CommentFromJson(json))
        {
            comment->BeginDrag();
            comments.push_back(comment);
        }
    }
    RequestContentRefresh();
    return true;
}
