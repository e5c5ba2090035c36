// The "Projection study" tool window: Enable / Disable, the mode and the two lists of the study,
// and the shadow, illuminance and pixel-size settings with the lux legend.
#include "stage/ProjectionStudy.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

namespace
{
// Draws the study's window in immediate mode: most widgets write straight into the controller's
// public fields, which the renderer reads when it next draws. The two object lists are edited
// through their collection properties inside undo steps, and a change there only raises
// ResyncPending instead of rebuilding the live records on the spot. The Enable button looks at
// those records, not at the lists. Where the local machine is not the primary, a single line of
// text replaces all controls.
bool LocalIsPrimary()
{
    const auto& list = MachineEntryList();
    // An empty list or a null first entry counts as primary, so the window also works with no
    // machine entries at all.
    return list.empty() || !list.front() || list.front()->NodeRole() == MachineRole_Primary;
}

// Two columns: candidates not on the list with "+", the list with "-". Each click is one undo
// step. True when the list changed.
bool DrawListPicker(const char* id, VXObjectCollectionProperty<ViewportActor>& list, const std::vector<int32_t>& types)
{
    std::vector<ViewportActor*> candidates;
    CollectActorsOfTypes(candidates, types);
    // Clicks are only remembered while the rows are drawn and applied after the table is closed,
    // because changing the list inside the loops would invalidate the iteration over list.items.
    ViewportActor* add = nullptr;
    ViewportActor* remove = nullptr;
    // Both pickers use the same table and child names; the caller's id keeps their ImGui state
    // apart.
    ImGui::PushID(id);
    const float rowsHigh = ImGui::GetTextLineHeightWithSpacing() * 6.0f;
    if (ImGui::BeginTable("StudyListPicker", 2, ImGuiTableFlags_BordersInnerV))
    {
        ImGui::TableSetupColumn(" Available");
        ImGui::TableSetupColumn("Selected");
        ImGui::TableHeadersRow();
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        if (ImGui::BeginChild("available", ImVec2(-1.0f, rowsHigh)))
        {
            int row = 0;
            for (ViewportActor* c : candidates)
            {
                if (!c || std::find(list.items.begin(), list.items.end(), c) != list.items.end()) continue;
                // Every row's button has the same label, so the row number makes its ID unique
                // even when two objects share a name.
                ImGui::PushID(row++);
                if (ImGui::SmallButton("+##add")) add = c;
                ImGui::SameLine();
                ImGui::TextUnformatted(c->Name.Text());
                ImGui::PopID();
            }
        }
        // EndChild is due whatever BeginChild returned, whereas EndTable belongs only to a
        // BeginTable that returned true.
        ImGui::EndChild();
        ImGui::TableSetColumnIndex(1);
        if (ImGui::BeginChild("selected", ImVec2(-1.0f, rowsHigh)))
        {
            int row = 0;
            for (ViewportActor* o : list.items)
            {
                if (!o) continue;
                ImGui::PushID(row++);
                if (ImGui::SmallButton("-##remove")) remove = o;
                ImGui::SameLine();
                ImGui::TextUnformatted(o->Name.Text());
                ImGui::PopID();
            }
        }
        ImGui::EndChild();
        ImGui::EndTable();
    }
    ImGui::PopID();
    if (add)
    {
        // The step must be open while the list changes, so it shares the block with the edit.
        ScopedUndoStep step("Add to projection study");
        list.PushBack(add);
    }
    if (remove)
    {
        ScopedUndoStep step("Remove from projection study");
        EraseFromList(list, remove, true);
    }
    return add || remove;
}

void DrawLuxLegend(ProjectionStudyController& study)
{
    if (!ImGui::BeginChild("luxScale", ImVec2(-1.0f, 32.0f))) 
    {
        ImGui::EndChild();
        return;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 rampTop(origin.x, origin.y + line);
    // The ramp texture is made on first use, so a GL context must be current here. Without a
    // texture the ticks and labels are still drawn.
    if (const GlTextureRef& ramp = study.GetLuxRamp())
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(ramp->GetId())), rampTop,
                       ImVec2(rampTop.x + width, rampTop.y + 16.0f));
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    // The outer ticks sit one pixel inside the ramp so that their two-pixel width is not cut off
    // at the edges.
    for (float x : {rampTop.x + 1.0f, rampTop.x + width * 0.5f, rampTop.x + width - 1.0f})
        draw->AddLine(ImVec2(x, rampTop.y), ImVec2(x, rampTop.y + 8.0f), white, 2.0f);
    char middle[32], right[32];
    // The scale is cut to a whole number before it is halved: 1024 gives 512, and 1025.7 gives
    // 1025 and then 512.
    std::snprintf(middle, sizeof middle, "%d lux", static_cast<int>(study.TargetLux) / 2);
    std::snprintf(right, sizeof right, "%d lux", static_cast<int>(study.TargetLux));
    draw->AddText(origin, white, "0 lux");
    draw->AddText(ImVec2(origin.x + width * 0.5f, origin.y), white, middle);
    // Moved left by its own width so that the text ends at the ramp's right edge.
    draw->AddText(ImVec2(origin.x + width - ImGui::CalcTextSize(right).x, origin.y), white, right);
    ImGui::EndChild();
}
}  // namespace

void ProjectionStudyController::DrawWindow()
{
    if (!LocalIsPrimary())
    {
        ImGui::TextUnformatted("Projection Study is only enabled on Primary machine.");
        return;
    }
    if (IsRemoteSupportMode()) ImGui::Text("Max projectors per study: %d", MaxStudyProjectors());
    const ImVec2 buttonSize(-1.0f, ImGui::GetFrameHeight() * 2.0f);
    if (Enabled)
    {
        if (ImGui::Button("Disable", buttonSize)) Enabled = false;
    }
    else
    {
        // Counts the built records, so a newly picked object makes the button ready only once a
        // resync has turned it into one.
        const bool ready = !StudyProjectors.empty() && !StudyObjects.empty();
        ImGui::BeginDisabled(!ready);
        if (ImGui::Button(ready ? "Enable" : "Add components", buttonSize)) Enabled = true;
        ImGui::EndDisabled();
    }

    if (ImGui::CollapsingHeader("Setup", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // Inside the class StudyMode names the int32_t member, not the enum; the chosen value goes
        // to the study program as a number.
        ImGui::RadioButton("Projected content", &StudyMode, StudyMode_ProjectedContent);
        ImGui::RadioButton("Shadow analysis", &StudyMode, StudyMode_ShadowAnalysis);
        ImGui::RadioButton("Illuminance", &StudyMode, StudyMode_Illuminance);
        ImGui::RadioButton("Pixel size", &StudyMode, StudyMode_PixelSize);
        ImGui::Checkbox("Ignore normals", &IgnoreNormals);
        ImGui::TextUnformatted("Projectors");
        // Only ever set to true here, so an unchanged second list cannot cancel the request of the
        // first.
        if (DrawListPicker("projectors", Projectors, {ViewportActorType_Projector})) ResyncPending = true;
        ImGui::TextUnformatted("Objects");
        if (DrawListPicker("objects", Batches,
                           {ViewportActorType_Model3D, ViewportActorType_Primitive, ViewportActorType_VideoScreen}))
            ResyncPending = true;
        // Takes effect without a resync. The shadow pass and the visible pass share this flag, so
        // a hidden floor casts no shadow either.
        ImGui::Checkbox("Show ground", &showGround);
        ImGui::Checkbox("Show people", &showPeople);
    }

    if (ImGui::CollapsingHeader("Settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // A number typed into a field keeps to its range as a drag does: the legend counts lux
        // in whole numbers up to the scale's top, and the shadow lookups take the bias and the
        // offsets as small distances.
        const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
        ImGui::DragFloat("Depth bias", &DepthBias, 0.0001f, -1.0f, 1.0f, "%.4f", clamp);
        // Built once, on the first draw. The combo stores the row index, so the order of the
        // labels defines the technique number the program receives.
        static const auto techniques = LabelTexts(ShadowFilterLabels);
        ImGui::Combo("Shadow technique##shadow", &ShadowTechnique, techniques.data(), static_cast<int>(techniques.size()));
        if (ShadowTechnique == 3)
        {
            ImGui::InputInt("Samples", &RandomSamples);
            // InputInt has no limits of its own: a typed 0 becomes 1 and 40 becomes 32.
            RandomSamples = std::clamp(RandomSamples, 1, 32);
            ImGui::DragFloat("Offset", &RandomOffset, 0.01f, -5.0f, 5.0f, "%.3f", clamp);
            ImGui::Checkbox("Enable norm slope offset", &EnableNormSlopeOffset);
        }
        if (StudyMode == StudyMode_Illuminance)
        {
            // The upper limit is 2^29, which keeps the legend's conversion to int in range.
            ImGui::DragFloat("Lux scale", &TargetLux, 1.0f, 1.0f, 536870912.0f, "%.3f", clamp);
            DrawLuxLegend(*this);
        }
        if (StudyMode == StudyMode_PixelSize)
        {
            // The ID suffix separates this field from the radio button with the same visible
            // label.
            ImGui::InputInt("Pixel size##texturepixelsize", &PixelSize);
            PixelSize = std::clamp(PixelSize, 1, 512);
        }
    }
}
