#include "graph/nodes/VNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "ui/TextFields.h"
#include "ui/UiStyle.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

namespace
{
constexpr const char* kStatusMessages[18] = {
    "Incompatible device",
    "Incompatible object",
    "Incompatible data type",
    "Invalid input or output",
    "No streaming data",
    "No reference selected",
    "Failed to start device",
    "Rendering helper structures",
    "'Mute all AutoBlend nodes' is enabled",
    "Limited to Primary machine",
    "No connection to the device",
    "Missing PJLink twin",
    "Node contents in use",
    "Failed to load node contents",
    "Failed to set up node contents",
    nullptr,
    "Needs UI rebuild.",
    "Corrupted node",
};

// The node flags that give the status text a line of their own, and two bits above them for
// the marks that do.
constexpr uint32_t kStatusLineFlags = NodeFlag_Development | NodeFlag_PerformanceHeavy | NodeFlag_ParentLayerMuted |
                                      NodeFlag_Busy | NodeFlag_MutedBackup;
constexpr uint32_t kClosedLoopMark = 1u << 30;
constexpr uint32_t kLegacyBuildMark = 1u << 31;

// What a node whose type is missing from the catalogue shows as its type name.
constexpr const char* kUnknownTypeName = "Unknown node type";

float GridFloor(float value)
{
    // Truncated first; a position beyond the int range (from a pasted or loaded text)
    // saturates instead of an undefined conversion.
    int v = SaturatingInt32(value);
    return static_cast<float>(std::floor(static_cast<double>(v) / NodeRowGrid) * NodeRowGrid);
}

// The note being typed into: its node, by id (the node may go while the field is open), and
// the field, so that its end is seen even when the field is no longer drawn.
struct NoteEdit
{
    uint32_t nodeId = 0;
    ImGuiID field = 0;
    int propertyId = 50;
};
NoteEdit gNoteEdit;

int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

const char* NodeStatusMessage(int bit)
{
    if (bit < 0 || bit >= 18) return nullptr;
    return kStatusMessages[bit];
}

VNode::VNode(uint32_t id, VXObjectType kind, int32_t type, const glm::vec2& position)
    : VMovableElement(id, kind, glm::vec3(position, 0.0f), glm::vec3(10.0f, 10.0f, 0.0f)),
      Name(this, 71, std::string(), RecordPropertyChange),
      Notes(this, 50, std::string(), RecordPropertyChange),
      catalogueEntry(FindNodeTypeRecord(type)),
      Passthrough(this, 49, false, RecordPropertyChange),
      ShowNotes(this, 51, false, RecordPropertyChange),
      EvaluateLast(this, 55, false, RecordPropertyChange),
      typeId(type)
{
    AddProperty(&Name);
    AddProperty(&Notes);
    AddProperty(&Passthrough);
    AddProperty(&ShowNotes);
    AddProperty(&EvaluateLast);
    // The snap is part of making the node, not an edit: recorded, it would be an undo step (or
    // an event of the making's step) naming a node that the undo of its making has taken away.
    Position.SetSilently(glm::vec3(GridFloor(position.x), GridFloor(position.y), 0.0f));
    BeginDrag();
}

std::string VNode::GetTypeName() { return catalogueEntry ? catalogueEntry->name : kUnknownTypeName; }

void VNode::SetStatusBits(uint32_t bits)
{
    uint32_t before = statusBits;
    statusBits |= bits;
    statusChanged = statusBits != before;
}

void VNode::ClearStatusBits(uint32_t bits)
{
    uint32_t before = statusBits;
    statusBits &= ~bits;
    statusChanged = statusBits != before;
}

float VNode::RunTimedUpdate(VLayerNode* loopSource)
{
    const int64_t start = MonotonicNanoseconds();
    auto finish = [&] {
        int64_t micros = (MonotonicNanoseconds() - start) / 1000;
        updateMs = static_cast<float>(micros) * 0.001f;
    };
    try
    {
        Update(loopSource);
    }
    catch (...)
    {
        finish();
        throw;
    }
    finish();
    return updateMs;
}

void VNode::StatusTooltip()
{
    std::string text;
    auto line = [&text](const char* s) {
        text += s;
        text += '\n';
    };
    if (!catalogueEntry)
        line("- Unknown node type");
    else if (catalogueEntry->IsDeprecated())
        line("- Deprecated");
    if (nodeFlags & NodeFlag_Development) line("- Development");
    if (nodeFlags & NodeFlag_PerformanceHeavy) line("- Performance heavy (do not connect to tick)");
    if (nodeFlags & NodeFlag_Busy) line("- Busy");
    if (nodeFlags & NodeFlag_MutedBackup) line("- Muted (Backup)");
    if (nodeFlags & NodeFlag_ParentLayerMuted) line("- Parent layer is muted");
    if (legacyBuild) line("- Legacy build (recreate node)");
    if (closedLoop) line("- Closed loop");
    for (int bit = 0; bit < 18; ++bit)
        if ((statusBits & (1u << bit)) && kStatusMessages[bit])
        {
            text += "- ";
            line(kStatusMessages[bit]);
        }
    if (!text.empty()) text.pop_back();
    statusText = std::move(text);
}

void VNode::RefreshStatusText()
{
    const uint32_t marks = (nodeFlags & kStatusLineFlags) | (closedLoop ? kClosedLoopMark : 0u) |
                           (legacyBuild ? kLegacyBuildMark : 0u);
    bool rebuild = marks != shownStatusMarks;
    const int32_t bits = static_cast<int32_t>(statusBits);
    // statusChanged tells only whether the node's last call changed the bits: a bit set twice
    // since the last look (by its update and by its status check) clears it again, and the
    // text would go on without the bit. Bits that differ from the shown ones are a change too.
    if (statusChanged || bits != shownStatusBits)
    {
        if (shownStatusBits == 0 || shownStatusBits != bits) rebuild = true;
        shownStatusBits = bits;
        statusChanged = false;
    }
    if (!rebuild) return;
    StatusTooltip();
    shownStatusMarks = marks;
}

void VNode::WriteNameNotes(JsonWriter& w)
{
    w.Member("Name", Name.Value());
    w.Member("Notes", Notes.Value());
}

void VNode::ReadNameNotes(const JsonValue& value)
{
    std::string text;
    if (ReadJsonString("Name", value, text)) Name.SetSilently(text);
    if (ReadJsonString("Notes", value, text)) Notes.SetSilently(text);
}

void VNode::WriteJsonBase(JsonWriter& w)
{
    const float scale = UiScale > 0.0f ? UiScale : 1.0f;
    w.Key("Type");
    w.Int(typeId);
    w.Member("_name", GetTypeName());
    w.Key("Pos");
    w.StartArray();
    w.Float(Position.current.x / scale);
    w.Float(Position.current.y / scale);
    w.EndArray();
    WriteNameNotes(w);
    w.Key("Notes.show");
    w.Bool(ShowNotes.Value());
}

void VNode::ReadJsonBase(const JsonValue& value)
{
    if (!value.IsObject()) return;
    // A number no float holds, or one the UI scale pushes past that range, is no position: the
    // node keeps the one it was made at rather than stand at an infinity, which the canvas
    // cannot show and a save would write as 1.
    float x = 0.0f, y = 0.0f;
    if (const JsonValue* pos = FindJsonMember("Pos", value); pos && pos->IsArray() && pos->Size() == 2 &&
                                                            JsonNumberAsFloat((*pos)[0], x) &&
                                                            JsonNumberAsFloat((*pos)[1], y))
    {
        const glm::vec3 p(x * UiScale, y * UiScale, Position.current.z);
        if (std::isfinite(p.x) && std::isfinite(p.y))
        {
            Position.SetSilently(p);
            BeginDrag();
        }
    }
    ReadNameNotes(value);
    // Taken as read, like the rest of the record: a record read (a paste, a load, a peer's node)
    // is no edit, and a recorded change here would name a node that the undo of its making
    // has already taken away.
    if (const JsonValue* show = FindJsonMember("Notes.show", value))
        ShowNotes.SetSilently(show->IsBool() && show->GetBool());
}

void CommitLeftNodeNotes()
{
    if (!gNoteEdit.nodeId || !ImGui::GetCurrentContext()) return;
    if (ImGui::GetActiveID() == gNoteEdit.field) return;
    const uint32_t id = gNoteEdit.nodeId;
    const int property = gNoteEdit.propertyId;
    gNoteEdit = NoteEdit{};
    auto* node = dynamic_cast<VNode*>(FindObjectById(id));
    if (!node) return;
    if (property == 71)
    {
        node->Name.Commit();
        node->OnPropertyChanged(71);
    }
    else
        node->Notes.Commit();
}

void ForgetNodeFieldEdit(const VNode& node)
{
    if (gNoteEdit.nodeId == node.VXId()) gNoteEdit = NoteEdit{};
}

void RememberNodeFieldEdit(const VNode& node, int propertyId)
{
    gNoteEdit = NoteEdit{node.VXId(), ImGui::GetItemID(), propertyId};
}

void VNode::DrawProperties()
{
    CommitLeftNodeNotes();
    if (!ImGui::CollapsingHeader("Node properties", ImGuiTreeNodeFlags_DefaultOpen)) return;
    DrawInspector();
    ImGui::Separator();
    ImGui::TextUnformatted("Comments");
    bool show = ShowNotes.Value();
    if (ImGui::Checkbox("Show", &show)) ShowNotes.Store(show);
    if (ImGui::IsItemDeactivatedAfterEdit() || ImGui::IsItemEdited()) ShowNotes.Commit();
    if (!ShowNotes.Value()) return;
    // The field edits a copy that grows with the text: a note read from a file may be longer
    // than anything a fixed buffer holds, and an edit must not cut it (or split a character).
    // Each node's field is its own: with one id for all, a field still active when another
    // node came into the inspector (a click, a peer's or a paste's new node) would keep the
    // first note's text and write it into the second node.
    std::string text = Notes.Value();
    ImGui::PushID(this);
    if (InputStdStringMultiline("##nodeNotes", text, ImVec2(-1.0f, ImGui::GetTextLineHeight() * 3.0f)))
    {
        Notes.Store(text);
        RememberNodeFieldEdit(*this, 50);
    }
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        Notes.Commit();
        ForgetNodeFieldEdit(*this);
    }
    ImGui::PopID();
}
