// The fixture's inspector sections: its size in centimetres, the "DMX" section with the start
// address and where the pixels end, the resolution and the content menu.
#include "stage/objects/VFixture.h"

#include "contentoverride/ContentOverride.h"
#include "dmx/FixtureModel.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

void VFixture::DrawSizeInfo()
{
    const FixtureModel* model = Model();
    if (!model)
    {
        ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.0f, 1.0f), "Fixture model not set");
        return;
    }
    ImGui::Text("Fixture's size: %dcm x %dcm", static_cast<int>(model->width * Size.current.x),
                static_cast<int>(model->height * Size.current.z));
}

void VFixture::DrawTypeSection()
{
    if (!ImGui::CollapsingHeader("DMX", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (const FixtureModel* model = Model()) ImGui::Text("Fixture: %s", model->templateName.c_str());
    // Each edit is a recorded property change of its own.
    CheckboxProperty("Enable", Enabled);
    CheckboxProperty("Pixels straddle universes", AllowPixelSplitting);
    DelayedTooltip(nullptr, "If checked, pixels can cross universe boundaries", false);
    if (DragIntProperty("Start universe", StartUniverse, 1.0f, 0, kFixtureMaxStartUniverse))
        OnOwnPropertyChanged(FixturePropId_StartUniverse);
    if (DragIntProperty("Start channel", StartChannel, 1.0f, 1, kFixtureMaxStartChannel))
        OnOwnPropertyChanged(FixturePropId_StartChannel);
    const glm::ivec2 end = DmxEndAddress();
    ImGui::Text("End (uni/chan): %d/%d", end.x, end.y);
}

void VFixture::DrawContentSettings()
{
    DrawResolutionField("Resolution");
    DrawOutputOpacity();
}

void VFixture::DrawResolutionField(const char* label)
{
    if (!DragResolutionProperty(label, Resolution)) return;
    if (OverrideFrame) OverrideFrame->ReleaseSourceFrame();
    InvalidateContent();
    OnOwnPropertyChanged(FixturePropId_Resolution);
    Content.Shading().Release();
}

void VFixture::DrawContentContextMenu()
{
    ImGui::TextUnformatted("Content:");
    DrawContentOverrideMenu();
}
