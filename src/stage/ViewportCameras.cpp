#include "stage/ViewportCameras.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportSection.h"
#include "ui/Tooltips.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/Buttons.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace
{
// Room for the suggested names ("Custom camera position (16)") and a good deal more.
constexpr std::size_t kCameraNameBytes = 128;

// A name held to the field's room, cut before a character rather than inside one, so that the
// project file never holds half a character.
std::string FittedCameraName(const std::string& name)
{
    return CutTextAtCharacter(name, kCameraNameBytes - 1);
}

bool ReadNumbers(const JsonValue* value, float* out, rapidjson::SizeType count)
{
    if (!value || !value->IsArray() || value->Size() < count) return false;
    for (rapidjson::SizeType i = 0; i < count; ++i)
        if (!(*value)[i].IsNumber() || !std::isfinite((*value)[i].GetDouble())) return false;
    for (rapidjson::SizeType i = 0; i < count; ++i) out[i] = static_cast<float>((*value)[i].GetDouble());
    return true;
}

void UpdateProjection(StageViewport& viewport)
{
    const float aspect = viewport.width > 0 && viewport.height > 0
                             ? static_cast<float>(viewport.width) / static_cast<float>(viewport.height)
                             : 16.0f / 9.0f;
    viewport.camera.SetPerspective(static_cast<float>(viewport.look.viewAngle), aspect, 0.01f, 1000.0f);
}

std::string SuggestedCameraName()
{
    return "Custom camera position (" + std::to_string(StoredCameraPositions().size()) + ")";
}

struct WarningText
{
    const char* heading;
    const char* line;
};
constexpr WarningText kWarningTexts[] = {
    {"Mapping:", "\"%s\" has shaded source"},
    {"QA:", "!No Vornet Entry"},
    {"QA:", "!No Vornet repository"},
    {"Vornet:", "No active Vorsync"},
    {"Vornet:", "\"%s\" not framelocked"},
    {"Vornet:", "\"%s\" is in the same cluster but is not connected"},
    {"Vornet:", "\"%s\" not connected"},
    {"Vornet:", "Inconsistent project files. Transfer again."},
    {"Mapping:", "Okul data not loaded"},
    {"Assets:", "\"%s\" is outside asset repository"},
};
constexpr int kWarningKinds = static_cast<int>(sizeof kWarningTexts / sizeof kWarningTexts[0]);
// The palette's warning text colour.
constexpr int kWarningPaletteIndex = 13;
}  // namespace

std::vector<StoredCameraPosition>& StoredCameraPositions()
{
    static std::vector<StoredCameraPosition> positions;
    return positions;
}

void ClearStoredCameras() { StoredCameraPositions().clear(); }

bool StoreCameraPosition(const StageViewport& viewport, const std::string& name)
{
    if (name.empty()) return false;
    std::vector<StoredCameraPosition>& list = StoredCameraPositions();
    while (list.size() >= kMaxStoredCameras) list.erase(list.begin());
    StoredCameraPosition entry;
    entry.name = FittedCameraName(name);
    entry.eye = viewport.camera.eye;
    entry.rotation = viewport.camera.orientation;
    entry.angle = viewport.look.viewAngle;
    list.push_back(std::move(entry));
    LogMessage("Camera", LogLevel_Info, "Camera view stored");
    return true;
}

bool ApplyStoredCamera(StageViewport& viewport, int index)
{
    const std::vector<StoredCameraPosition>& list = StoredCameraPositions();
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    const StoredCameraPosition& entry = list[static_cast<std::size_t>(index)];
    viewport.camera.eye = entry.eye;
    viewport.camera.orientation = entry.rotation;
    // An angle the projection cannot take keeps the current one.
    if (entry.angle > 0 && entry.angle < 180)
    {
        viewport.look.viewAngle = entry.angle;
        // The project's copy follows, so that the next frame keeps it.
        GetViewportSectionOptions().viewAngle = entry.angle;
    }
    UpdateProjection(viewport);
    return true;
}

bool DeleteStoredCamera(int index)
{
    std::vector<StoredCameraPosition>& list = StoredCameraPositions();
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    list.erase(list.begin() + index);
    return true;
}

void WriteRendererSection(JsonWriter& w)
{
    const std::vector<StoredCameraPosition>& list = StoredCameraPositions();
    w.StartObject();
    if (!list.empty())
    {
        w.Key("Cam");
        w.StartArray();
        for (const StoredCameraPosition& c : list)
        {
            w.StartObject();
            w.Key("Name");
            w.String(c.name);
            w.Key("Eye");
            w.StartArray();
            for (int i = 0; i < 3; ++i) w.Float(c.eye[i]);
            w.EndArray();
            w.Key("Rot");
            w.StartArray();
            w.Float(c.rotation.x);
            w.Float(c.rotation.y);
            w.Float(c.rotation.z);
            w.Float(c.rotation.w);
            w.EndArray();
            w.Key("Angle");
            w.Int(c.angle);
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
}

bool ReadRendererSection(const JsonValue& section)
{
    // A project's cameras replace those of the one before.
    ClearStoredCameras();
    if (!section.IsObject()) return true;
    const JsonValue* cams = FindJsonMember("Cam", section);
    if (!cams || !cams->IsArray()) return true;
    std::vector<StoredCameraPosition>& list = StoredCameraPositions();
    int skipped = 0;
    for (const JsonValue& e : cams->GetArray())
    {
        if (!e.IsObject())
        {
            ++skipped;
            continue;
        }
        StoredCameraPosition c;
        if (ReadJsonString("Name", e, c.name)) c.name = FittedCameraName(c.name);
        float eye[3];
        if (ReadNumbers(FindJsonMember("Eye", e), eye, 3)) c.eye = glm::vec3(eye[0], eye[1], eye[2]);
        float rot[4];
        if (ReadNumbers(FindJsonMember("Rot", e), rot, 4))
        {
            const glm::quat q(rot[3], rot[0], rot[1], rot[2]);
            // A zero quaternion would turn the camera into nothing: it keeps the default. One
            // that is unit as written is kept bit for bit, so a save gives the same numbers.
            const float length = glm::length(q);
            if (length > 1e-6f) c.rotation = std::fabs(length - 1.0f) > 1e-3f ? q / length : q;
        }
        const JsonValue* angle = FindJsonMember("Angle", e);
        if (angle && angle->IsNumber()) c.angle = angle->IsInt() ? angle->GetInt() : SaturatingInt32(angle->GetDouble());
        list.push_back(std::move(c));
    }
    if (skipped > 0) LogMessage("Camera", LogLevel_Warning, "%d stored camera positions are not objects, skipped", skipped);
    if (list.size() > kMaxStoredCameras)
    {
        LogMessage("Camera", LogLevel_Warning, "%zu stored camera positions, only the newest %zu are kept", list.size(),
                   kMaxStoredCameras);
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kMaxStoredCameras));
    }
    return true;
}

bool DrawStoreCameraPosition()
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return false;
    if (StoredCameraPositions().size() >= kMaxStoredCameras)
        TextPaletteColor(kWarningPaletteIndex, "%s", "Adding new will remove first location.");
    char name[kCameraNameBytes] = {};
    viewport->newCameraName.copy(name, sizeof name - 1);
    if (ImGui::InputText("Name", name, sizeof name)) viewport->newCameraName = name;
    // Only a press made while the form shows: an Enter still held from an earlier field or
    // popup would store at the key's repeat, and with sixteen stored drop the oldest.
    const bool enter = ImGui::IsKeyPressed(UiKey_Enter, false);
    if (!ImGui::Button("Add", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)) && !enter) return false;
    StoreCameraPosition(*viewport, viewport->newCameraName);
    viewport->newCameraName = SuggestedCameraName();
    ImGui::CloseCurrentPopup();
    return true;
}

// ---- warnings ----------------------------------------------------------------------------------

const char* ViewportWarningHeading(int kind)
{
    return kind >= 0 && kind < kWarningKinds ? kWarningTexts[kind].heading : "";
}

std::string FormatViewportWarning(int kind, const std::string& name)
{
    if (kind < 0 || kind >= kWarningKinds) return std::string();
    char line[292];
    const char* format = kWarningTexts[kind].line;
    // Lines without a name are printed as they are; the name is never the format.
    if (std::string_view(format).find("%s") == std::string_view::npos) return format;
    std::snprintf(line, sizeof line, format, name.c_str());
    return line;
}

std::vector<ViewportWarningLine> ViewportWarningLines(const std::vector<StageWarning>& warnings)
{
    std::vector<ViewportWarningLine> lines;
    std::vector<std::string_view> headings;
    for (const StageWarning& w : warnings)
    {
        const char* heading = ViewportWarningHeading(w.code);
        // A kind this program does not know prints an empty line.
        if (*heading && std::find(headings.begin(), headings.end(), heading) == headings.end())
        {
            if (!headings.empty()) lines.push_back({ViewportWarningLine::Separator, std::string()});
            lines.push_back({ViewportWarningLine::Heading, heading});
            headings.push_back(heading);
        }
        lines.push_back({ViewportWarningLine::Warning, FormatViewportWarning(w.code, w.objectName)});
    }
    return lines;
}

ViewportWarningPanel& GetViewportWarningPanel()
{
    static ViewportWarningPanel panel;
    return panel;
}

void DrawViewportWarnings(const std::vector<StageWarning>& warnings, glm::vec2 origin, glm::vec2 size)
{
    StageViewport* viewport = GetStageViewport();
    if (warnings.empty() || (viewport && !viewport->look.showWarnings)) return;
    ViewportWarningPanel& panel = GetViewportWarningPanel();
    if (panel.height <= 0.0f) panel.height = panel.expanded ? 164.0f : 64.0f;
    // Anchored to the lower left corner, raised by the height the panel had last frame.
    const float width = std::min(320.0f, std::max(32.0f, size.x - 16.0f));
    const ImVec2 at(origin.x + 8.0f, std::max(origin.y + 8.0f, origin.y + size.y - panel.height - 8.0f));
    CollapsableButton(ImGui::GetWindowDrawList(), "vp_settings_collapse", at, ImVec2(width, 6.0f), &panel.expanded);
    DelayedTooltip(nullptr, "Warnings", false);
    if (!panel.expanded)
    {
        panel.height = 64.0f;
        return;
    }

    ImGui::SetNextWindowPos(ImVec2(at.x, at.y + 6.0f));
    ImGui::SetNextWindowBgAlpha(0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin("viewport_warnings", nullptr, flags))
    {
        ImGui::BeginGroup();
        for (const ViewportWarningLine& line : ViewportWarningLines(warnings))
        {
            if (line.kind == ViewportWarningLine::Separator) ImGui::Separator();
            else if (line.kind == ViewportWarningLine::Heading) ImGui::TextUnformatted(line.text.c_str());
            else TextPaletteColor(kWarningPaletteIndex, "%s", line.text.c_str());
        }
        ImGui::EndGroup();
        panel.height = ImGui::GetItemRectSize().y + 4.0f * ImGui::GetStyle().ItemSpacing.y;
    }
    ImGui::End();
    ImGui::PopStyleVar();
}
