// The node clipboard: the selection of a node window as one line of JSON in the program's own
// clipboard text ({"Source": "LayerLayouts", "Data": ...}), and its paste at the menu anchor
// with fresh ids, wires re-joined through the pins' read ids and the local variables the
// copied reference nodes use copied along.
//
// The clipboard is outside input: another program (or a remote-support peer) may have put any
// text there, so every member is checked before it is used and a bad one is skipped.
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "graph/wires/VComment.h"
#include "platform/OutsideJson.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
constexpr const char* kClipboardSource = "LayerLayouts";
// A clipboard this large is no copy of a node program; it is refused before it is parsed. A
// node's own copy can hold a whole mesh or script, well past a few MB, so the bound is the
// timeline clipboard's, which carries the same node programs inside its layers.
constexpr size_t kMaxClipboardBytes = 256u * 1024u * 1024u;

bool IsEventType(int32_t type)
{
    return type == WindowNodeType_OnBegin || type == WindowNodeType_Tick || type == WindowNodeType_OnEnd ||
           type == WindowNodeType_OnShutdown;
}

// The first n elements of an array as floats; false (nothing read) when it is shorter or one
// of them is no number or none a float can hold.
bool ReadNumbers(const JsonValue* value, size_t n, float* out)
{
    if (!value || !value->IsArray() || value->Size() < n) return false;
    for (size_t i = 0; i < n; ++i)
    {
        const JsonValue& e = (*value)[static_cast<rapidjson::SizeType>(i)];
        if (!e.IsNumber() || std::fabs(e.GetDouble()) > static_cast<double>(FLT_MAX)) return false;
    }
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>((*value)[static_cast<rapidjson::SizeType>(i)].GetDouble());
    return true;
}

// A pasted comment's place, worked out in double and kept within the range the pasted nodes
// are snapped into, so that no sum of stored numbers puts a box at an infinite place (which a
// save would write as 1).
float PastedCoordinate(double anchor, double stored, double dock)
{
    constexpr double kEdge = 2147483648.0;
    const double at = anchor + stored - dock;
    if (std::isnan(at)) return 0.0f;
    return static_cast<float>(std::clamp(at, -kEdge, kEdge));
}

template <class Fn>
void ForEachObject(const JsonValue& data, const char* key, Fn&& fn)
{
    const JsonValue* member = FindJsonMember(key, data);
    if (!member || !member->IsArray()) return;
    for (const JsonValue& element : member->GetArray())
        if (element.IsObject()) fn(element);
}

bool Joinable(VNodeInputOutput* a, VNodeInputOutput* b)
{
    if (!a || !b || a->isOutput == b->isOutput) return false;
    VNodeInputOutput* out = a->isOutput ? a : b;
    VNodeInputOutput* in = a->isOutput ? b : a;
    return dynamic_cast<VNodeOutput*>(out) && dynamic_cast<VNodeInput*>(in);
}
} // namespace

void VLayerWindow::CopySelectionToClipboard(bool fromPending)
{
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput) return;
    WriteSelectionToClipboard(fromPending);
}

void VLayerWindow::WriteSelectionToClipboard(bool fromPending)
{
    const std::vector<VLayerNode*>& nodeList = fromPending ? pendingNodes : nodes;
    const std::vector<VConnection*>& wireList = fromPending ? pendingConnections : connections;
    const std::vector<VMovableElement*>& commentList = fromPending ? pendingComments : comments;

    std::vector<VLayerNode*> selected;
    std::vector<VXObject*> variablesToCopy;
    const ReferencedVariableQuery& referenced = GetReferencedVariableQuery();
    const auto& isLocal = GetLayerWindowVariableHooks().isLocalVariable;
    for (VLayerNode* node : nodeList)
    {
        if (!node || !IsElementSelected(*node) || (node->nodeFlags & NodeFlag_NoDelete)) continue;
        selected.push_back(node);
        if (node->TypeId() != WindowNodeType_Reference || !referenced || !isLocal) continue;
        VXObject* variable = referenced(node);
        // A variable two copied nodes use is copied once: both pasted nodes then use one copy.
        if (variable && isLocal(variable) &&
            std::find(variablesToCopy.begin(), variablesToCopy.end(), variable) == variablesToCopy.end())
            variablesToCopy.push_back(variable);
    }

    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    w.SetMaxDecimalPlaces(5);
    int count = 0;
    w.StartObject();
    w.Member("Source", kClipboardSource);
    w.Key("Data");
    w.StartObject();
    if (!variablesToCopy.empty())
    {
        w.Key("CopyVariables");
        w.StartArray();
        for (VXObject* variable : variablesToCopy)
        {
            w.StartObject();
            WriteObjectIdentity(*variable, w);
            variable->WriteJson(w);
            w.EndObject();
            ++count;
        }
        w.EndArray();
    }
    w.Key("Connections");
    w.StartArray();
    auto onSelectedNode = [](const VNodeInputOutput* pin) {
        return pin && pin->ownerNode && IsElementSelected(*pin->ownerNode);
    };
    for (VConnection* c : wireList)
    {
        if (!c || !(onSelectedNode(c->pin0) || onSelectedNode(c->pin1))) continue;
        w.StartObject();
        WriteObjectIdentity(*c, w);
        c->WriteJson(w);
        w.EndObject();
        ++count;
    }
    w.EndArray();
    float minX = FLT_MAX, minY = FLT_MAX;
    w.Key("Nodes");
    w.StartArray();
    for (VLayerNode* node : selected)
    {
        w.StartObject();
        WriteObjectIdentity(*node, w);
        node->WriteJson(w);
        w.EndObject();
        minX = std::min(minX, node->Position.current.x);
        minY = std::min(minY, node->Position.current.y);
        ++count;
    }
    w.EndArray();
    w.Key("Comments");
    w.StartArray();
    for (VMovableElement* comment : commentList)
    {
        if (!comment || !IsElementSelected(*comment)) continue;
        w.StartObject();
        WriteObjectIdentity(*comment, w);
        comment->WriteJson(w);
        w.EndObject();
        minX = std::min(minX, comment->Position.current.x);
        minY = std::min(minY, comment->Position.current.y);
        ++count;
    }
    w.EndArray();
    if (count > 0)
    {
        w.Key("Dock");
        w.StartArray();
        w.Float(minX);
        w.Float(minY);
        w.EndArray();
    }
    w.EndObject();
    w.EndObject();
    if (count == 0) return;
    SetClipboardText(text);
    LogMessage("Clipboard", LogLevel_Info, "Selection copied to clipboard");
}

void VLayerWindow::PasteClipboard()
{
    const std::string text = GetClipboardText();
    if (text.empty()) return;
    if (text.size() > kMaxClipboardBytes)
    {
        LogMessage("Clipboard", LogLevel_Error, "Clipboard contents are too large to paste (%zu bytes)", text.size());
        return;
    }
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, text))
    {
        LogMessage("Clipboard", LogLevel_Error, "Couldn't parse clipboard contents");
        return;
    }
    // Text without our marks is somebody else's clipboard: nothing to paste, and the copy that
    // follows a paste would only describe what was already pending, so it is left out too.
    if (!document.IsObject()) return;
    const JsonValue* source = FindJsonMember("Source", document);
    const JsonValue* data = FindJsonMember("Data", document);
    if (!source || !data) return;
    if (!source->IsString() || std::string(source->GetString()) != kClipboardSource || !data->IsObject()) return;

    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    PasteFromClipboard(*data);
    if (opened) undo->EndTransaction(true);
    // The clipboard now describes the copies, so that the next paste places the same
    // arrangement again with new ids. The paste has already run, so a text field holding the
    // keyboard (the context menu's search field, when "Paste" is chosen there) does not keep
    // the copies from the clipboard as it keeps Ctrl+C from copying nodes.
    WriteSelectionToClipboard(true);
}

void VLayerWindow::PasteFromClipboard(const JsonValue& data)
{
    if (!data.IsObject()) return;
    // Elements still waiting for adoption belong to the window and may carry undo records of
    // the open edit: they join the lists now rather than being dropped, and the pending lists
    // then hold only what this paste makes.
    AdoptPendingElements();
    ClearSelection();
    UndoController* undo = InTransaction() ? GetUndoController() : nullptr;
    ScopedCreationScope scope;
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();

    float dock[2] = {0.0f, 0.0f};
    if (!ReadNumbers(FindJsonMember("Dock", data), 2, dock)) dock[0] = dock[1] = 0.0f;
    const float scale = UiScale > 0.0f ? UiScale : 1.0f;

    ForEachObject(data, "Comments", [&](const JsonValue& element) {
        VComment* comment = nullptr;
        {
            ScopedCreationScope nested;
            comment = CreateObject<VComment>(AllocateObjectId(&element), VXType_LayerElement, glm::vec2(0.0f),
                                             glm::vec2(0.0f), glm::vec4(0.5f, 0.5f, 0.5f, 0.5f));
            if (SuppressReadJsonDepth() == 0) comment->ReadJson(element);
        }
        const glm::vec3 at = comment->Position.current;
        comment->Position.SetSilently(glm::vec3(PastedCoordinate(menuAnchor.x, at.x, dock[0]),
                                                PastedCoordinate(menuAnchor.y, at.y, dock[1]), at.z));
        comment->BeginDrag();
        SetElementSelected(*comment, true);
        comment->ownerWindow = this;
        if (undo) undo->RecordObjectCreated(*comment);
        pendingComments.push_back(comment);
    });

    // A paste adds to the window and never replaces its variable list: a document naming one
    // (no copy of this program writes it) would delete every group, the layer's own included,
    // outside the undo history and under the reference nodes that use them.
    if (FindJsonMember("Variables", data))
        LogMessage("Clipboard", LogLevel_Warning,
                   "The clipboard's \"Variables\" are not pasted: a paste adds nodes and never replaces the "
                   "window's variables.");

    if (const JsonValue* copied = FindJsonMember("CopyVariables", data); copied && copied->IsArray())
        if (hooks.pasteVariables) hooks.pasteVariables(*this, *copied);

    // One event node of each type per program: a type the window already has, or one this
    // paste already placed, is skipped.
    std::vector<int32_t> placedEvents;
    std::vector<VLayerNode*> pasted;
    ForEachObject(data, "Nodes", [&](const JsonValue& element) {
        int type = -1;
        if (!ReadJsonInt("Type", element, type) || type < 0) return;
        if (IsEventType(type))
        {
            VLayerNode* slot = type == WindowNodeType_OnBegin ? onBeginNode
                               : type == WindowNodeType_Tick  ? tickNode
                               : type == WindowNodeType_OnEnd ? onEndNode
                                                              : onShutdownNode;
            if (slot || std::find(placedEvents.begin(), placedEvents.end(), type) != placedEvents.end()) return;
        }
        const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(type);
        if (!entry || (entry->EditorMask & nodeKindMask) == 0) return;
        float pos[3] = {0.0f, 0.0f, 0.0f};
        const JsonValue* storedPos = FindJsonMember("Pos", element);
        if (!ReadNumbers(storedPos, 3, pos) && !ReadNumbers(storedPos, 2, pos)) pos[0] = pos[1] = 0.0f;
        const glm::vec3 place(menuAnchor.x + pos[0] * scale - dock[0], menuAnchor.y + pos[1] * scale - dock[1], pos[2]);
        VLayerNode* node = CreateNodeOfType(type, this, glm::vec2(place));
        if (!node) return;
        node->ReadJson(element);
        node->Position.SetSilently(place);
        node->BeginDrag();
        node->DragBy(glm::vec2(0.0f));
        SetElementSelected(*node, true);
        node->window = this;
        pendingNodes.push_back(node);
        pasted.push_back(node);
        if (IsEventType(type)) placedEvents.push_back(type);
        if (undo) undo->RecordObjectCreated(*node);
    });

    ForEachObject(data, "Connections", [&](const JsonValue& element) {
        VConnection* connection = nullptr;
        {
            ScopedCreationScope nested;
            connection = CreateObject<VConnection>(AllocateObjectId(&element));
        }
        std::string id0, id1;
        VNodeInputOutput* pin0 = ReadJsonString("Node0", element, id0) ? FindPinByKey(id0, pasted, false) : nullptr;
        VNodeInputOutput* pin1 = ReadJsonString("Node1", element, id1) ? FindPinByKey(id1, pasted, false) : nullptr;
        if (!Joinable(pin0, pin1))
        {
            RemoveObject(connection);
            return;
        }
        connection->pin0 = pin0;
        connection->pin1 = pin1;
        AddPendingConnection(connection);
    });
}
