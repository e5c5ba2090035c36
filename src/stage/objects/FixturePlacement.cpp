#include "stage/objects/FixturePlacement.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "dmx/FixtureLibrary.h"
#include "dmx/FixturePlacementCsv.h"
#include "stage/StageDragDrop.h"
#include "stage/objects/MarkerAndNull.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/objects/VFixture.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char* const kDialog = "Import Fixture placement";
const char* const kHeader[9] = {"Xpos", "Ypos", "Zpos", "Xrot", "Yrot", "Zrot", "fixture", "startUniverse", "startChannel"};
const char* const kSample[9] = {"1", "2", "3", "10", "20", "30", "Generic 4x4 RGB.xml", "1", "1"};

std::string Joined(const char* const (&fields)[9], char delimiter, size_t limit)
{
    std::string text;
    for (int i = 0; i < 9; ++i)
    {
        if (i) text += delimiter;
        text += fields[i];
    }
    if (text.size() > limit) text.resize(limit);
    return text;
}

const FixtureModel* ModelByFileName(const std::string& fileName)
{
    for (const auto& model : GetFixtureTemplates())
        if (model && model->FilePath().filename().string() == fileName) return model.get();
    return nullptr;
}

// Asked for now, started by the dialog as soon as no parse runs: a request made while one runs
// (a path typed during the preview of the last one) is not lost.
void RequestParse(FixturePlacementImport& state) { state.parseRequested = true; }

// The path field edits a copy; the state's path is shown whenever the field is not being edited.
struct PathField
{
    char text[1024] = {};
    bool editing = false;
};
PathField& PathBuffer()
{
    static PathField field;
    return field;
}
}  // namespace

FixturePlacementDialogHooks& GetFixturePlacementDialogHooks()
{
    static FixturePlacementDialogHooks hooks;
    return hooks;
}

std::vector<std::string> FixtureModelFileNames()
{
    std::vector<std::string> names;
    for (const auto& model : GetFixtureTemplates())
        if (model) names.push_back(model->FilePath().filename().string());
    return names;
}

ViewportActor* ImportFixturePlacement(FixturePlacementImport& state)
{
    // A preview still reading the file finishes first: the import never overlaps it.
    state.Join();
    state.parseRequested = false;
    std::vector<std::string> lines = ReadFixturePlacementLines(state.path);
    std::error_code ec;
    if (lines.empty() && !fs::exists(state.path, ec) && state.showSample) lines.push_back(state.sampleRow);
    state.ClearPreview();
    if (lines.empty())
    {
        LogMessage("CSV Import", LogLevel_Warning, "Nothing to import");
        return nullptr;
    }
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    const char delimiter = FixturePlacementDelimiter(state.delimiter);
    std::vector<VDragDropItem*> made;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        FixturePlacementRow row;
        if (!ParseFixturePlacementLine(lines[i], delimiter, row)) continue;
        const FixtureModel* model = ModelByFileName(row.fixture);
        if (!model) continue;
        // The file's number times the placement's size (typed freely, "1e40" and "nan" among
        // what the field takes) plus the origin must still be a place on the stage: a fixture
        // at infinity has no world matrix, and its placement and the stage's bounds with it.
        glm::vec3 position;
        bool finite = true;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double at = static_cast<double>(row.position[axis]) * state.size[axis] + state.origin[axis];
            finite = finite && std::isfinite(at) && std::fabs(at) <= std::numeric_limits<float>::max();
            position[axis] = static_cast<float>(at);
        }
        if (!finite)
        {
            // Line numbers count the header, as the preview's lines do.
            LogMessage("CSV Import", LogLevel_Warning, "Line %zu skipped: the placed position is not a finite stage position",
                       i + 2);
            continue;
        }
        const glm::vec3 rotation(row.rotation[0], row.rotation[1], row.rotation[2]);
        VFixture* fixture = CreateObjectWithNewId<VFixture>(position, model, rotation);
        // The address as the file gives it, held to what a fixture can take. It is set before
        // the fixture joins the stage, whose creation record is what a redo makes it again from:
        // set after, a redone import would give every fixture the first address.
        fixture->StartUniverse.SetSilently(std::clamp(row.universe, -1, kFixtureMaxStartUniverse));
        fixture->StartChannel.SetSilently(std::clamp(row.channel, 1, kFixtureMaxStartChannel));
        if (!AddStageObject(fixture))
        {
            RemoveObject(fixture);
            continue;
        }
        made.push_back(fixture);
    }
    auto* placement = CreateObjectWithNewId<VNullObject>(glm::vec3(state.origin[0], state.origin[1], state.origin[2]), true);
    const bool placed = AddStageObject(placement);
    if (placed)
    {
        VDragDropItemCollection children(made);
        DropItemsOnGroupActor(&children, placement);
    }
    else
        RemoveObject(placement);
    if (opened) undo->EndTransaction(true);
    LogMessage("CSV Import", LogLevel_Info, "%zu fixtures imported", made.size());
    return placed ? placement : nullptr;
}

void DrawFixturePlacementImportDialog(FixturePlacementImport& state)
{
    ImGui::OpenPopup(kDialog);
    const ImGuiViewport* main = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(main->Pos.x + main->Size.x * 0.5f, main->Pos.y + main->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kDialog, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
        return;
    const float w = ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().ItemSpacing.x;

    ImGui::TextUnformatted("Select CSV file");
    PathField& field = PathBuffer();
    if (!field.editing)
    {
        const std::string shown = state.path.string();
        CopyTextToBuffer(field.text, sizeof field.text, shown);
    }
    ImGui::InputText("##scvImportPath", field.text, sizeof field.text);
    field.editing = ImGui::IsItemActive();
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        state.path = fs::path(field.text);
        RequestParse(state);
    }
    ImGui::SameLine();
    if (ImGui::Button("Browse", ImVec2(ImGui::GetWindowContentRegionWidth() * 0.25f, 0.0f)))
    {
        if (const auto& browse = GetFixturePlacementDialogHooks().browse) browse();
    }

    const char* delimiters[] = {"Comma", "Semicolon", "Tab"};
    state.delimiter = std::clamp(state.delimiter, 0, 2);
    if (ImGui::Combo("Delimiter", &state.delimiter, delimiters, 3))
    {
        state.sampleNeedsRebuild = true;
        RequestParse(state);
    }
    if (ImGui::Button("Sample CSV"))
    {
        state.showSample = !state.showSample;
        if (state.showSample) state.sampleNeedsRebuild = true;
    }
    if (state.sampleNeedsRebuild)
    {
        const char d = FixturePlacementDelimiter(state.delimiter);
        state.sampleHeader = Joined(kHeader, d, 255);
        state.sampleRow = Joined(kSample, d, 127);
        state.sampleNeedsRebuild = false;
        if (state.showSample) RequestParse(state);
    }
    if (state.parseRequested && state.RequestParse(FixtureModelFileNames())) state.parseRequested = false;
    if (state.showSample)
    {
        std::string sample = state.sampleHeader + "\n" + state.sampleRow;
        ImGui::InputTextMultiline("##sampleCsv", sample.data(), sample.size() + 1,
                                  ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 4.0f), ImGuiInputTextFlags_ReadOnly);
    }

    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    ImGui::Checkbox("Uniform size", &state.uniformSize);
    const float before[3] = {state.size[0], state.size[1], state.size[2]};
    if (ImGui::DragFloat3("Placement size", state.size, 0.1f, 0.0f, 0.0f, "%.3f") && state.uniformSize)
    {
        for (int axis = 0; axis < 3; ++axis)
            if (state.size[axis] != before[axis])
            {
                const float v = state.size[axis];
                state.size[0] = state.size[1] = state.size[2] = v;
                break;
            }
    }

    const FixturePlacementPreview preview = state.Preview();
    if (!preview.found.empty() || !preview.missing.empty() || preview.parseErrors > 0) SeparatorWithText("File contents");
    if (preview.parseErrors != 0)
        TextPaletteColor(13, "File contains %d line%s with parsing errors", preview.parseErrors,
                         preview.parseErrors >= 2 ? "s" : "");
    for (const auto& [key, count] : preview.missing)
    {
        if (count != 1)
            TextPaletteColor(13, "Fixture \"%s\" does not exist (%d)", key.c_str(), count);
        else
            TextPaletteColor(13, "Fixture \"%s\" does not exist", key.c_str());
    }
    for (const auto& [key, count] : preview.found)
        ImGui::Text("Imported %d \"%s\" %s", count, key.c_str(), count > 1 ? "fixtures" : "fixture");

    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    // Import waits for the preview: pressed while a parse runs it would import nothing.
    const bool ready = !preview.found.empty() && !state.Busy();
    ImGui::BeginDisabled(!ready);
    if (ImGui::Button("Import", ImVec2(w / 2.0f, 0.0f)))
    {
        ImportFixturePlacement(state);
        state.path.clear();
        state.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(w / 2.0f, 0.0f)) || ImGui::IsKeyPressed(UiKey_Escape, false))
    {
        state.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
