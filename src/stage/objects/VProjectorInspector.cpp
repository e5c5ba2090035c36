// The projector's sections of the stage-object inspector: the frustum with its clip planes, the
// observed and mask objects, the blend and depth masks, the content settings with resolution
// and lumens, the nDisplay settings, the calibration output and the object menu's entries.
// Drags apply live and commit one undo step when released; boxes and buttons commit at once.
#include "stage/objects/VProjector.h"

#include "core/object/UndoController.h"
#include "core/util/NodeTexture.h"
#include "contentoverride/ContentOverride.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageQueries.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
void Tooltip(const char* text) { DelayedTooltip(nullptr, text, false); }

void CentredTitle(const char* text)
{
    const float width = ImGui::CalcTextSize(text).x;
    const float room = ImGui::GetContentRegionAvail().x;
    if (room > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (room - width) * 0.5f);
    ImGui::TextUnformatted(text);
}

// The surfaces a projector renders and masks with, in this type order.
const std::vector<int32_t> kSurfaceTypes = {ViewportActorType_Model3D, ViewportActorType_Primitive,
                                            ViewportActorType_VideoScreen, ViewportActorType_ZovAdaruSystem};

// An integer field with step buttons on a property; each change is one undo step. Values
// outside the range are brought into it.
bool IntStepper(const char* label, VXProperty<int32_t>& property, int minimum, int maximum)
{
    int value = property.current;
    if (!InputIntStepper(label, &value, &minimum, &maximum, "%d")) return false;
    value = std::clamp(value, minimum, maximum);
    if (value == property.current) return false;
    property.Set(value, PropFlag_Edit);
    return true;
}

// A float drag with the standard edit rule that runs `after` on every change.
template <class After>
bool DragWith(const char* label, VXProperty<float>& property, float speed, const float* minimum, const float* maximum,
              After after)
{
    const bool changed = DragFloatProperty(label, property, speed, minimum, maximum, "%.3f");
    if (changed || ImGui::IsItemDeactivatedAfterEdit()) after();
    return changed;
}

void MaskTexture(const char* caption, const std::shared_ptr<NodeTexture>& texture, const char* none, float width)
{
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
    {
        ImGui::TextUnformatted(none);
        return;
    }
    ImGui::TextUnformatted(caption);
    const float height = width * static_cast<float>(texture->GetHeight()) / static_cast<float>(texture->GetWidth());
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->GetId())), ImVec2(width, height),
                 ImVec2(0, 1), ImVec2(1, 0));
}
}  // namespace

// ---- frustum -------------------------------------------------------------------------------------

void VProjector::DrawTypeSection()
{
    if (!ImGui::CollapsingHeader("Frustum")) return;
    DrawFrustumSection();
    ImGui::Separator();
    // The planes stay one drag step apart: on one distance the projection has no depth.
    const float nearLo = 0.01f, nearHi = std::max(nearLo, Far.current - 0.01f);
    DragWith("Near clip [m]", Near, 0.01f, &nearLo, &nearHi, [this] { UpdateCamera(false); });
    Tooltip("The minimum distance in meters between the projector and the objects. If objects are closer, they "
            "won't be rendered.");
    const float farLo = std::min(Near.current + 0.01f, 1000.0f), farHi = 1000.0f;
    DragWith("Far clip [m]", Far, 0.01f, &farLo, &farHi, [this] { UpdateCamera(false); });
    Tooltip("The maximum distance in meters between the projector and the objects. If objects are further, they "
            "won't be rendered.");
}

// ---- content ------------------------------------------------------------------------------------

void VProjector::DrawContentSectionHook()
{
    DrawContentSection();
    DrawCalibrationOutputSection();
}

void VProjector::DrawSourcesSection()
{
    CentredTitle("Sources");
    if (LegacySourcesEnabled())
    {
        if (ImGui::RadioButton("Viewport", RenderViewport.current) && !RenderViewport.current)
            RenderViewport.Set(true, PropFlag_Edit);
        ImGui::SameLine();
        if (ImGui::RadioButton("Canvases (Legacy)", !RenderViewport.current) && RenderViewport.current)
            RenderViewport.Set(false, PropFlag_Edit);
    }
    std::vector<ViewportActor*> candidates;
    if (RenderViewport.current) CollectActorsOfTypes(candidates, kSurfaceTypes);
    ImGui::PushID("observed");
    DrawObservedSourcesPicker(*this, candidates, ObservedObjects.Items(), false);
    ImGui::PopID();
    if (ContentState == ContentState_Nodes) ImGui::TextUnformatted("This object's texture is controlled by nodes");

    CentredTitle("Mask objects");
    // The same two-sided table, on the mask list: candidates on the left, masks on the right.
    ImGui::PushID("masks");
    ViewportActor* add = nullptr;
    ViewportActor* remove = nullptr;
    if (ImGui::BeginTable("MaskObjectsTable", 2, ImGuiTableFlags_BordersInnerV))
    {
        ImGui::TableSetupColumn(" Available##MaskObjectsTable");
        ImGui::TableSetupColumn("Selected##MaskObjectsTable");
        ImGui::TableHeadersRow();
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const auto& masks = MaskObjects.Items();
        int row = 0;
        for (ViewportActor* c : candidates)
        {
            if (!c || std::find(masks.begin(), masks.end(), c) != masks.end()) continue;
            ImGui::PushID(row++);
            if (ImGui::SmallButton("+##add")) add = c;
            ImGui::SameLine();
            ImGui::TextUnformatted(c->Name.Text());
            ImGui::PopID();
        }
        ImGui::TableSetColumnIndex(1);
        for (ViewportActor* m : masks)
        {
            if (!m) continue;
            ImGui::PushID(row++);
            if (ImGui::SmallButton("-##remove")) remove = m;
            ImGui::SameLine();
            ImGui::TextUnformatted(m->Name.Text());
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopID();
    if (add || remove)
    {
        UndoController* undo = GetUndoController();
        const bool own = undo && !undo->InTransaction();
        if (own) undo->BeginTransaction(add ? "Add mask object" : "Remove mask object");
        if (add) MaskObjects.PushBack(add);
        if (remove)
        {
            const auto& masks = MaskObjects.Items();
            const auto at = std::find(masks.begin(), masks.end(), remove);
            if (at != masks.end()) MaskObjects.Erase(static_cast<size_t>(at - masks.begin()));
        }
        if (own) undo->EndTransaction(true);
        InvalidateContent();
    }
}

void VProjector::DrawMaskSection()
{
    CentredTitle("Mask textures");
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x - 2.0f * ImGui::GetStyle().ItemSpacing.x);
    MaskTexture("Blend mask:", GetProjectorCalibrationLink().AutoblendMap(*this), "No blend mask", width);
    MaskTexture("Depth mask:", depthImage ? NodeTexture::OfFramebuffer(depthImage) : nullptr, "No depth mask", width);
}

void VProjector::DrawContentSettings()
{
    DrawResolutionField("Resolution");
    CheckboxProperty("Never downsample", NeverDownsample);
    DrawOutputOpacity();
    CheckboxProperty("Antialiasing", Antialiasing);
    Tooltip("Apply Anti-Aliasing.");
    ImGui::Separator();
    ImGui::TextUnformatted("Brightness:");
    IntStepper("Lumens", Lumens, 0, kProjectorMaxLumens);
    DelayedTooltip("Lumens", "Measures the overall amount of light output by a projector", false);
}

void VProjector::DrawResolutionField(const char* label)
{
    glm::ivec2& value = *Resolution.ValuePtr();
    const int minimum[2] = {1, 1};
    // Before the GPU was asked (MaxTextureSize 0) there is no upper bound.
    const int largest = MaxTextureSize > 0 ? MaxTextureSize : std::numeric_limits<int>::max();
    const int maximum[2] = {largest, largest};
    const bool changed = DragScalarClampedN(label, ImGuiDataType_S32, &value.x, 2, 1.0f, minimum, maximum, "%d");
    if (changed)
    {
        if (IsControlDown)
            ProportionalIVec2(Resolution.previous, Resolution.committed, value, glm::ivec2(1), glm::ivec2(largest));
        value = glm::max(value, glm::ivec2(1));
        // The horizontal angle and the throw ratio stay; the vertical angle follows the aspect.
        UpdateVerticalFov();
        HFov.SetSilently(2.0f * std::atan(1.0f / (2.0f * ThrowRatio.current)) * kRadToDeg);
        UpdateThrowRatio();
        Resolution.InvokeCallback(true);
        Resolution.NotifyEdited();
        if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
        InvalidateContent();
    }
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        // The committed record carries the angles as they now are.
        const float vfov = VFov.current;
        Resolution.Commit(PropFlag_Edit);
        VFov.SetSilently(vfov);
        UpdateCamera(true);
        InvalidateContentSources();
    }
}

// ---- nDisplay ------------------------------------------------------------------------------------

void VProjector::DrawNDisplaySection() { DrawNDisplayFields(NDisplayEnabled, ShareName, GpuIndex); }

// ---- calibration output ---------------------------------------------------------------------------

void VProjector::DrawCalibrationOutputSection()
{
    CentredTitle("Calibration Output");
    CheckboxProperty("Render calibration points", RenderCalibrationPoints);
    if (!RenderCalibrationPoints.current) return;
    const auto redraw = [this] {
        if (PoseSetup) PoseSetup->RequestRedraw();
    };
    auto colour = [&](const char* label, VXProperty<glm::vec3>& property) {
        const bool changed = ColorEditFinite(label, &property.ValuePtr()->x, 3);
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            property.Commit(PropFlag_Edit);
            redraw();
        }
        else if (changed)
        {
            property.InvokeCallback(true);
            property.NotifyEdited();
        }
    };
    auto number = [&](const char* label, VXProperty<float>& property) {
        DragFloatProperty(label, property, 1.0f, nullptr, nullptr, "%.3f");
        if (ImGui::IsItemDeactivatedAfterEdit()) redraw();
    };
    colour("Background color##projector3dcal", CalibrationBackground);
    colour("Circle color##projector3dcal", CalibrationCircleColor);
    number("Circle radius##projector3dcal", CalibrationCircleRadius);
    number("Line thickness##projector3dcal", CalibrationLineThickness);
    CheckboxProperty("Render wireframe", RenderWireframe);
    if (RenderWireframe.current)
        DragFloatProperty("Line thickness##wf", WireframeLineThickness, 1.0f, nullptr, nullptr, "%.3f");
}

// ---- the object menu ---------------------------------------------------------------------------------

void VProjector::DrawContentContextMenu()
{
    if (ImGui::MenuItem("Setup", "Double click")) OpenEditor();
    if (ImGui::MenuItem("Look at target", "Shift + F", LookAtMode))
    {
        const auto& observed = ObservedObjects.Items();
        if (!observed.empty() && observed.front())
            LookAtPoint(glm::vec3(observed.front()->WorldMatrix[3]), false);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Content:");
    DrawContentOverrideMenu();
    if (ImGui::MenuItem("Export texture")) ExportContentTexture();
}
