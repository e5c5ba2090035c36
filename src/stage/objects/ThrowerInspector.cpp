// The thrower's sections of the stage-object inspector and its content menu: the lens of a
// perspective thrower, the content settings (resolution, downsampling and the horizontal flip
// the surfaces map its picture with), the canvases it takes content areas from, the nDisplay
// settings, and the menu's look-at, content override and texture export. Boxes commit one
// undo step at once; drags and text fields when they are left.
#include "stage/objects/VThrower.h"

#include "contentoverride/ContentOverride.h"
#include "stage/StageInspectorPieces.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>

void VThrower::DrawTypeSection()
{
    // The other shapes take their lens from their shape and size: only the perspective one
    // has angles, a throw ratio and shifts to set.
    if (Shape != ThrowerShape_Perspective) return;
    if (ImGui::CollapsingHeader("Frustum")) DrawFrustumSection();
}

void VThrower::DrawContentSectionHook() { DrawContentSection(); }

void VThrower::DrawContentSettings()
{
    DrawResolutionField("Resolution");
    CheckboxProperty("Never downsample", NeverDownsample);
    CheckboxProperty("Horizontal flip", Flip);
    DelayedTooltip(nullptr, "Flips the content horizontally.", false);
}

void VThrower::DrawResolutionField(const char* label)
{
    const bool committed = DragResolutionProperty(label, Resolution);
    // The lens follows every step of the drag: the angles keep the throw ratio, the target its size.
    if (ImGui::IsItemEdited()) OnPropertyChanged(PropId_Resolution);
    if (committed) InvalidateContentSources();
}

void VThrower::DrawSourcesSection()
{
    // A thrower observes no stage objects: its content comes from nodes and from the areas of
    // canvases it is given here.
    SeparatorWithText("Sources");
    DrawObservedSourcesPicker(*this, {}, ObservedObjects.Items(), true);
    if (ContentState == ContentState_Nodes) ImGui::TextUnformatted("This object's texture is controlled by nodes");
}

void VThrower::DrawContentContextMenu()
{
    if (ImGui::MenuItem("Look at target", "Shift + F", LookAtMode))
    {
        const auto& observed = ObservedObjects.Items();
        if (!observed.empty() && observed.front()) LookAtPoint(glm::vec3(observed.front()->WorldMatrix[3]), false);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Content:");
    DrawContentOverrideMenu();
    if (ImGui::MenuItem("Export texture")) ExportContentTexture();
}

void VThrower::DrawNDisplaySection() { DrawNDisplayFields(NDisplayEnabled, ShareName, GpuIndex); }
