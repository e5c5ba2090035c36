// The canvas's own inspector and content menu: its name and DMX index, "Run on" in a cluster,
// the content settings (disabled, resolution, never downsample), the edit colour and notes; the
// menu offers the content override and the export of the canvas's texture.
#include "stage/objects/Canvas.h"

#include "core/util/ClusterLink.h"
#include "stage/StageDmxIndex.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>

void VCanvas::DrawInspector()
{
    ImGui::PushID(static_cast<int>(VXId()));
    if (ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen)) DrawTypeSection();
    if (GetClusterLink().IsEnabled()) DrawWorkOnSection();
    DrawContentSection();
    // The edit colour is what the "Edit color" override fills the canvas with; DrawEditColor
    // lets go of the override frame when its edit ends.
    if (ImGui::CollapsingHeader("Rendering", ImGuiTreeNodeFlags_DefaultOpen)) DrawEditColor();
    DrawNotesSection();
    ImGui::PopID();
}

void VCanvas::DrawTypeSection()
{
    // The name is on the override's pictures (the canvas's name test pattern): while it is
    // typed they are made again.
    if (InputSizedString32("Name", Name))
    {
        ReleaseOverrideFrame();
        InvalidateContent();
    }
    DelayedTooltip(nullptr, "Name of the canvas.", false);
    // A canvas is picked among the canvases: only their indexes count as taken here.
    DrawDmxIndexField(this, DmxObjectKind_Canvas, 0);
}

void VCanvas::DrawContentSettings()
{
    CheckboxProperty("Disabled", Disabled);
    DelayedTooltip(nullptr,
                   "Disables this canvas. Even if a content is being rendered to this canvas by one or several "
                   "layers, it won't be shown on the canvas.",
                   false);
    DrawResolutionField("Resolution");
    CheckboxProperty("Never downsample", NeverDownsample);
}

void VCanvas::DrawContentContextMenu()
{
    ImGui::TextUnformatted("Content:");
    DrawContentOverrideMenu();
    if (ImGui::MenuItem("Export texture")) ExportContentTexture();
}

void VCanvas::ExportContentTexture() { ExportContentAsPng(true); }
