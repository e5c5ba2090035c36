// Comment boxes: construction on the grid, drawing, the properties panel and the JSON record.
#include "graph/wires/VComment.h"
#include "ui/NumericFields.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "graph/GraphLinks.h"
#include "graph/wires/VConnection.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kSidePadding = 12.0f;
constexpr float kTopPadding = 8.0f;
constexpr float kHeader = 14.0f;
constexpr float kRounding = 4.0f;

float Floored(float value, int grid)
{
    if (grid <= 0 || !std::isfinite(value)) return value;
    // A place beyond what an int holds (a box around nodes read far out from a file) is floored
    // in floating point: the integer cast would put the box at the far other end of the canvas.
    constexpr double kIntRange = 2147483520.0;  // the largest float below 2^31
    const double g = static_cast<double>(grid);
    if (std::fabs(static_cast<double>(value)) >= kIntRange - g)
        return static_cast<float>(std::floor(static_cast<double>(value) / g) * g);
    return static_cast<float>(static_cast<int>(
        std::floor(static_cast<float>(static_cast<int>(value)) / static_cast<float>(grid)) * grid));
}

// A stored "Pos" or "Size": up to three numbers, missing ones 0, times the UI scale. False, with
// a log line, for an array that holds anything but numbers.
bool ReadScaledTriple(const JsonValue& record, const char* key, glm::vec3& out)
{
    const JsonValue* member = FindJsonMember(key, record);
    if (!member) return false;
    if (!member->IsArray())
    {
        LogMessage("Node", LogLevel_Warning, "Comment: \"%s\" is not an array of numbers; it is ignored.", key);
        return false;
    }
    glm::vec3 v(0.0f);
    const rapidjson::SizeType n = std::min<rapidjson::SizeType>(member->Size(), 3);
    for (rapidjson::SizeType i = 0; i < n; ++i)
    {
        const JsonValue& e = (*member)[i];
        if (!e.IsNumber())
        {
            LogMessage("Node", LogLevel_Warning, "Comment: \"%s\" holds a value that is not a number; it is ignored.",
                       key);
            return false;
        }
        v[static_cast<int>(i)] = static_cast<float>(e.GetDouble()) * UiScale;
    }
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    out = v;
    return true;
}

void WriteTriple(JsonWriter& w, const char* key, const glm::vec3& v)
{
    w.Key(key);
    w.StartArray();
    for (int i = 0; i < 3; ++i) w.Float(v[i] / UiScale);
    w.EndArray();
}

// The text field of a sized text property over `field` bytes of its buffer (the terminating
// NUL included), committed when it is left after an edit.
template <size_t N>
void SizedTextField(const char* label, VXSizedStringProperty<N>& text, size_t field, bool multiline,
                    ImVec2 size = ImVec2(0, 0))
{
    static_assert(N > 1);
    field = std::min(field, N);
    if (multiline)
        ImGui::InputTextMultiline(label, text.Buffer(), field, size);
    else
        ImGui::InputText(label, text.Buffer(), field);
    if (ImGui::IsItemDeactivatedAfterEdit()) text.Commit();
}
}  // namespace

VComment::VComment(uint32_t requestedId, VXObjectType kind, const glm::vec2& position, const glm::vec2& size,
                   const glm::vec4& initialColour)
    : VXTimelineElement(requestedId, kind, glm::vec3(position, 0.0f), glm::vec3(size, 0.0f)),
      colour(this, kCommentColourPropertyId, initialColour, RecordPropertyChange, QueueLiveEditCallback)
{
    AddProperty(&colour);
    Name.SetText("Title");
    const int grid = static_cast<int>(UiUnit());
    Position.SetSilently(glm::vec3(Floored(position.x, grid), Floored(position.y, grid), 0.0f));
    BeginDrag();
}

void VComment::Draw(ImDrawList* dl)
{
    if (!dl) return;
    const NodeCanvasTransform& canvas = CurrentNodeCanvas();
    const float z = canvas.zoomLevel, s = z / 12.0f, u = UiScale;
    const float sp = kSidePadding * u, tp = kTopPadding * u, rd = kRounding * u;
    const glm::vec3 p = Position.Value();
    const glm::vec3 size = Size.Value();
    const float w = size.x, h = size.y;
    const glm::vec2 screen = glm::vec2(p.x, p.y) * s + canvas.origin - canvas.pan;
    screenPosition = screen;
    const float X = screen.x, Y = screen.y;

    ImGui::PushFont(UiFont(std::min(static_cast<int>(z) + 3, 24)));
    const glm::vec4 c = colour.Value();
    const ImVec2 bodyMax(X + (2.0f * sp + w) * s, Y + (2.0f * tp + h) * s);
    dl->AddRectFilled(ImVec2(X, Y), bodyMax, ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)), rd * s);
    const float bandAlpha = IsElementSelected(*this) || selected ? 0.5f : 0.15f;
    const ImVec2 bandMax(bodyMax.x, Y + 2.0f * tp * s + titleSize.y);
    dl->AddRectFilled(ImVec2(X, Y), bandMax, ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, bandAlpha)), rd * s,
                      ImDrawFlags_RoundCornersTop);
    dl->AddRect(ImVec2(X, Y), bodyMax, ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 1.0f)), rd * s,
                ImDrawFlags_None, 1.0f);

    const ImVec2 measured = ImGui::CalcTextSize(Name.Text());
    titleSize = glm::vec2(measured.x, measured.y);
    const ImVec2 titleAt(X + sp * s, Y + tp * s);
    if (editingTitle)
    {
        ImGui::SetCursorScreenPos(titleAt);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1.0f, 1.0f));
        ImGui::PushItemWidth(w * s);
        // The field spans the whole title buffer: a title read from a file may fill all 95
        // bytes, and a field shorter than its text cannot give it back when an edit is given
        // up with Escape.
        // Each box's field is its own widget: boxes sharing one id would share the field's
        // text, and a title typed into one box would be written into every open one.
        ImGui::PushID(static_cast<int>(VXId()));
        ImGui::InputText("##commentnotes", Name.Buffer(), sizeof(Name.current));
        if (ImGui::IsItemDeactivatedAfterEdit()) Name.Commit();
        if (ImGui::IsItemDeactivated()) editingTitle = false;
        ImGui::PopID();
        ImGui::PopItemWidth();
        ImGui::PopStyleVar();
    }
    else if (Name.Text()[0] != '\0')
    {
        const ImVec4 clip(X, Y, bandMax.x, bandMax.y);
        dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), titleAt, UiPalette.packed[2], Name.Text(), nullptr, 0.0f,
                    &clip);
    }
    ImGui::PopFont();

    if (Notes.Text()[0] != '\0')
    {
        const ImVec4 clip(X + sp * s, Y + tp * s, X + (sp + w) * s, Y + (tp + h) * s);
        dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(X + sp * s, Y + 3.0f * tp * s + titleSize.y),
                    UiPalette.packed[2], Notes.Text(), nullptr, 0.0f, &clip);
    }

    // Resize grips: three short diagonals at the top-left and bottom-right corners.
    const float r = kHeader * u;
    const ImU32 grip = UiPalette.packed[2];
    for (float k : {1.0f, 0.66f, 0.33f})
    {
        dl->AddLine(ImVec2(X + 2.0f, Y + r * k), ImVec2(X + r * k, Y + 2.0f), grip, 1.0f);
        dl->AddLine(ImVec2(bodyMax.x - 2.0f, bodyMax.y - r * k), ImVec2(bodyMax.x - r * k, bodyMax.y - 2.0f), grip,
                    1.0f);
    }
}

void VComment::DrawProperties()
{
    ImGui::PushID(static_cast<int>(VXId()));
    // Both fields span their whole texts (95 and 519 bytes), so a text read from a file that
    // fills its box keeps its last character when it is edited, and an edit given up with
    // Escape gives it back whole.
    SizedTextField("Title##bubble", Name, sizeof(Name.current), false);
    ImGui::TextUnformatted("Description:");
    SizedTextField("Description##bubble", Notes, 520, true,
                   ImVec2(-1.0f, ImGui::GetTextLineHeight() * 4.0f + ImGui::GetStyle().FramePadding.y * 2.0f));
    glm::vec4 c = colour.Value();
    if (ColorEditFinite("Edit color", &c.x, 4))
    {
        // While the editor drags: no undo record, the live value forwarded to peers.
        colour.Store(c);
        colour.InvokeCallback(true);
        colour.NotifySecond();
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) colour.Commit();
    ImGui::PopID();
}

void VComment::WriteJson(JsonWriter& w)
{
    if (ownerWindow)
    {
        w.Key("Type");
        w.Int(2);
        w.Key("ElementType");
        w.Int(2);
        const uint32_t owner = ownerWindow->OwnerObjectId();
        if (owner != kNullObjectRef)
        {
            w.Key("Window");
            w.Uint(owner);
        }
    }
    WriteNameNotes(w);
    WriteTriple(w, "Pos", Position.Value());
    WriteTriple(w, "Size", Size.Value());
    const glm::vec4 c = colour.Value();
    w.Key("Color");
    w.StartArray();
    for (int i = 0; i < 4; ++i) w.Float(c[i]);
    w.EndArray();
}

void VComment::ReadJson(const JsonValue& record)
{
    if (!record.IsObject()) return;
    ReadNameNotes(record);
    // Older records name the texts "Title" and "Description"; long ones are cut between
    // characters.
    std::string text;
    if (ReadJsonString("Title", record, text)) Name.SetText(CutTextAtCharacter(text, 95));
    if (ReadJsonString("Description", record, text)) Notes.SetText(CutTextAtCharacter(text, 519));
    glm::vec3 v(0.0f);
    if (ReadScaledTriple(record, "Pos", v)) Position.SetSilently(v);
    if (ReadScaledTriple(record, "Size", v)) Size.SetSilently(v);
    BeginDrag();
    if (const JsonValue* c = FindJsonMember("Color", record))
    {
        // Four numbers or nothing: a short or malformed colour leaves the box as it was.
        bool usable = c->IsArray() && c->Size() >= 4;
        glm::vec4 value(0.0f);
        for (rapidjson::SizeType i = 0; usable && i < 4; ++i)
        {
            usable = (*c)[i].IsNumber() && std::isfinite((*c)[i].GetDouble());
            if (usable) value[static_cast<int>(i)] = static_cast<float>((*c)[i].GetDouble());
        }
        if (usable)
            colour.SetSilently(value);
        else
            LogMessage("Node", LogLevel_Warning, "Comment \"%s\": \"Color\" is not four numbers; the colour is kept.",
                       Name.Text());
    }
}
