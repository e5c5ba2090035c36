// The video screen's inspector sections: the shape, the render mode with the opacity mask, and
// the content settings with the LED tiles calculator and its popup.
#include "stage/objects/VVideoScreen.h"

#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "contentoverride/ContentOverride.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "stage/SceneRoot.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// OpenPopup and BeginPopup in DrawContentSettings find each other through this string, so both
// have to use it, and at the same level of the ImGui id stack.
constexpr const char* kTilesPopup = "video_screen_resolutin_from_tiles";

void Tip(const char* text) { DelayedTooltip(nullptr, text, false); }

// The names double as ImGui labels in the inspector's combo and in the context menu. A mode
// outside the three shown gets an empty label.
const char* RenderModeName(int32_t mode)
{
    switch (mode)
    {
    case ObjectRenderMode_Shaded: return "Shaded";
    case ObjectRenderMode_Unshaded: return "Unshaded";
    case ObjectRenderMode_Wireframe: return "Wireframe";
    default: return "";
    }
}

// One recorded step of its own unless the caller has one open.
template <class F>
void InOneStep(F&& work)
{
    // When the caller already has a transaction open, the work joins it and the caller closes it.
    // Without an undo controller the work still runs, just unwrapped. Example: picking a mask
    // asset sets TranMaskAsset and clears TranMaskVar, and both changes land in one step.
    UndoController* undo = GetUndoController();
    const bool open = undo && !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    work();
    if (open) undo->EndTransaction(true);
}

// A segment count field (4..128); the shape follows every change.
void SegmentsField(VVideoScreen& screen, const char* label, VXProperty<int32_t>& property)
{
    // The id comes from the property itself, so one helper serves SegmentsLat (223) and
    // SegmentsLong (224) and reports the right one.
    if (DragIntProperty(label, property, 1.0f, kMinScreenSegments, kMaxScreenSegments))
        screen.OnOwnPropertyChanged(static_cast<int>(property.PropertyId));
}

// The caller supplies the wording because one stored flag reads differently per shape, such as
// "Front"/"Back" on the curved panel and "Inside"/"Outside" on the dome. Only the bool is kept.
void NormalsCombo(VVideoScreen& screen, const char* whenTrue, const char* whenFalse)
{
    VXProperty<bool>& normalInside = screen.NormalInside;
    if (!ImGui::BeginCombo("Normals", normalInside.current ? whenTrue : whenFalse)) return;
    for (const bool value : {true, false})
        if (ImGui::Selectable(value ? whenTrue : whenFalse, normalInside.current == value) &&
            normalInside.current != value)
        {
            normalInside.Set(value, PropFlag_Edit);
            screen.OnOwnPropertyChanged(ScreenPropId_NormalInside);
        }
    ImGui::EndCombo();
}

// Flattens the variable groups, in group order, into the texture variables a mask can use. Empty
// when there is no global list. The pointers are borrowed, and the list is gathered afresh on each
// call, so nothing outlives a removed variable.
std::vector<VVariable*> GlobalTextureVariables()
{
    std::vector<VVariable*> found;
    VVariableList* list = GetGlobalVariableList();
    if (!list) return found;
    for (VVariableSubList* group : list->GroupList())
        if (group)
            for (VVariable* v : group->Variables())
                if (v && v->dataType == VariableType_Texture) found.push_back(v);
    return found;
}
}  // namespace

// Null is accepted and answers false, so the lists can be filtered without a separate check.
bool IsOpacityMaskAsset(const VAsset* asset)
{
    return asset && (asset->Type == AssetKind_Image || asset->Type == AssetKind_Video);
}

std::vector<VAsset*> OpacityMaskAssets()
{
    std::vector<VAsset*> assets;
    SceneRoot* root = GetSceneRoot();
    if (!root) return assets;
    for (const std::vector<VAsset*>* list : {&root->RepositoryAssets.Items(), &root->DispersedAssets.Items()})
        for (VAsset* asset : *list)
            if (IsOpacityMaskAsset(asset)) assets.push_back(asset);
    return assets;
}

// Draws a small sketch of the shape and then the fields that shape uses; a flat screen has no
// section. Each edit goes through OnOwnPropertyChanged, which is how the screen learns that its
// shape settings changed.
void VVideoScreen::DrawTypeSection()
{
    if (!Curved || !ImGui::CollapsingHeader("Shape##1", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Taken before Dummy, which reserves the sketch's area and moves the cursor past it. All
    // sketch coordinates are offsets from this corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    if (Shape == VideoScreenShape_Curved)
    {
        // The curve seen from above: its width across, its depth down the middle.
        const ImVec2 size(150.0f, 75.0f);
        ImGui::Dummy(size);
        // The control point lies below the visible curve: halfway along, the height is 0.25*15 +
        // 0.5*85 + 0.25*15 = 50. That is where the depth line ends, so the two must be changed
        // together.
        draw->AddBezierQuadratic(ImVec2(at.x + 10, at.y + 15), ImVec2(at.x + 75, at.y + 85), ImVec2(at.x + 140, at.y + 15),
                                 ink, 2.0f);
        draw->AddText(ImVec2(at.x + 60, at.y), ink, "Width");
        draw->AddLine(ImVec2(at.x + 75, at.y + 15), ImVec2(at.x + 75, at.y + 50), ink);
        draw->AddText(ImVec2(at.x + 80, at.y + 25), ink, "Depth");
        const float lowest = 0.01f;
        if (DragFloatProperty("Depth", Depth, 0.01f, &lowest, nullptr, "%.3f")) OnOwnPropertyChanged(ScreenPropId_Depth);
        SegmentsField(*this, "Segments", SegmentsLat);
        NormalsCombo(*this, "Front", "Back");
    }
    else
    {
        const ImVec2 size(150.0f, 150.0f);
        ImGui::Dummy(size);
        // Radius 60 around the centre of a 150 pixel square leaves a 15 pixel margin, and the
        // radius line ends on the circle at 75 + 60 = 135.
        draw->AddCircle(ImVec2(at.x + 75, at.y + 75), 60.0f, ink, 48, 2.0f);
        draw->AddLine(ImVec2(at.x + 75, at.y + 75), ImVec2(at.x + 135, at.y + 75), ink);
        draw->AddText(ImVec2(at.x + 100, at.y + 58), ink, "R");
        if (Shape == VideoScreenShape_Dome)
        {
            SegmentsField(*this, "Segments Lat", SegmentsLat);
            SegmentsField(*this, "Segments Long", SegmentsLong);
            NormalsCombo(*this, "Inside", "Outside");
        }
        else
        {
            // This shape has a single segment count, and it is stored in SegmentsLat; SegmentsLong
            // is offered for the dome only.
            SegmentsField(*this, "Segments", SegmentsLat);
            // Degrees: the lower bound stays just above zero, and 360 is a full turn.
            const float lowest = 0.001f, highest = 360.0f;
            if (DragFloatProperty("Angle", Angle, 1.0f, &lowest, &highest, "%.3f")) OnOwnPropertyChanged(ScreenPropId_Angle);
            NormalsCombo(*this, "Outside", "Inside");
        }
    }
}

void VVideoScreen::DrawRenderModeSection()
{
    if (ImGui::BeginCombo("Render mode##render", RenderModeName(RenderMode.current)))
    {
        for (ObjectRenderMode mode : AllowedRenderModes)
            if (ImGui::Selectable(RenderModeName(mode), RenderMode.current == mode) && RenderMode.current != mode)
                SetRenderModeIfAllowed(mode);
        ImGui::EndCombo();
    }
    Tip("Determines the render mode of the object in the Viewport.");
    // The mask controls belong to flat screens only, so a curved screen's section ends here.
    if (Curved) return;
    // The flag only asks for a new masked picture; no drawing happens inside the inspector.
    if (CheckboxProperty("Use opacity mask", TranMask)) MaskRefresh = true;
    Tip("Check if you want to visualize non rectangular screen shapes. Does not affect the content.");
    if (!TranMask.current) return;
    // The asset wins over the variable, the same precedence MaskTextureId documents.
    const char* preview = TranMaskAsset.current ? TranMaskAsset.current->Name.Text()
                          : TranMaskVar.current  ? TranMaskVar.current->Name.Text()
                                                 : "None";
    if (ImGui::BeginCombo("Opacity mask", preview))
    {
        if (ImGui::Selectable("None", !TranMaskAsset.current && !TranMaskVar.current))
            InOneStep([&] {
                TranMaskAsset.Set(nullptr, PropFlag_Edit);
                TranMaskVar.Set(nullptr, PropFlag_Edit);
            });
        const std::vector<VAsset*> assets = OpacityMaskAssets();
        if (!assets.empty()) ImGui::TextDisabled("[Asset]");
        for (VAsset* asset : assets)
        {
            // ImGui derives ids from labels, so the pointer keeps two assets of the same name
            // apart.
            ImGui::PushID(asset);
            if (ImGui::Selectable(asset->Name.Text(), asset == TranMaskAsset.current))
                InOneStep([&] {
                    // Setting one source clears the other, so a choice made here leaves at most
                    // one of them set.
                    TranMaskAsset.Set(asset, PropFlag_Edit);
                    TranMaskVar.Set(nullptr, PropFlag_Edit);
                });
            ImGui::PopID();
        }
        ImGui::TextDisabled("[Variable]");
        const std::vector<VVariable*> variables = GlobalTextureVariables();
        if (variables.empty()) ImGui::TextDisabled("No global texture variables available");
        for (VVariable* variable : variables)
        {
            ImGui::PushID(variable);
            if (ImGui::Selectable(variable->Name.Text(), variable == TranMaskVar.current))
                InOneStep([&] {
                    TranMaskVar.Set(variable, PropFlag_Edit);
                    TranMaskAsset.Set(nullptr, PropFlag_Edit);
                });
            ImGui::PopID();
        }
        // Raised on every frame the list is open, whether or not something was picked, which
        // covers all the selections above without a flag in each.
        MaskRefresh = true;
        ImGui::EndCombo();
    }
    Tip("Select the asset or a variable that will be used as the opacity mask.");
    if (ImGui::BeginCombo("Channel##transparencyMask", LabelOfValue(RGBAChannelLabels, TranChan.current)))
    {
        for (const VLabel& channel : RGBAChannelLabels)
            if (ImGui::Selectable(channel.label, channel.value == TranChan.current) && channel.value != TranChan.current)
            {
                TranChan.Set(channel.value, PropFlag_Edit);
                MaskRefresh = true;
            }
        ImGui::EndCombo();
    }
    Tip("Select the channel of the mask that will be used for calculating the opacity.");
}

void VVideoScreen::DrawResolutionField(const char* label)
{
    if (DragResolutionProperty(label, Resolution))
    {
        OnOwnPropertyChanged(ScreenPropId_Resolution);
        // The masked picture is made at the content's resolution, so the old target no longer
        // fits. It is dropped here and made again on demand.
        MaskTarget.reset();
        Content.Shading().Release();
        InvalidateContentSources();
    }
}

// Turns the panel figures into the screen's size and resolution. With the defaults, two columns of
// 960 mm panels at 960 pixels give 1.92 m and 1920 pixels across.
void VVideoScreen::ApplyTileCalculator()
{
    // Clamped here as well as in the popup, since this method is public and can be called without
    // it.
    Tiles.KeepAtLeastOne();
    // Panels large enough to make the screen's width or height overflow give no size at all:
    // a screen of infinite metres could be neither drawn nor saved, so the size stays.
    const glm::vec3 size = Tiles.ScreenSize();
    const bool sized = std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z);
    InOneStep([&] {
        // When the size is not finite only the resolution changes; the step is recorded either
        // way.
        if (sized) Size.Set(size, PropFlag_Edit);
        Resolution.Set(Tiles.ScreenResolution(), PropFlag_Edit);
    });
    ConstrainSize();
    OnOwnPropertyChanged(ScreenPropId_Resolution);
}

void VVideoScreen::DrawContentSettings()
{
    DrawResolutionField("Resolution");
    CheckboxProperty("Never downsample", NeverDownsample);
    if (ImGui::Button("Calculate size and resolution", ImVec2(-FLT_MIN, 0.0f))) ImGui::OpenPopup(kTilesPopup);
    Tip("This tool allows you to calculate size and resolution based on the number and the resolution of the LED "
        "panels.");
    DrawOutputOpacity();
    // BeginPopup is true only while the popup is open, and EndPopup may be called only then, hence
    // the early return.
    if (!ImGui::BeginPopup(kTilesPopup)) return;
    ImGui::TextUnformatted("Individual LED panel");
    // These fields write straight into Tiles, not into properties, so typing changes nothing on
    // the screen until Apply.
    ImGui::InputFloat("Width [mm]", &Tiles.panelWidth, 0.0f, 0.0f, "%.3f");
    Tip("Width of the individual LED panel.");
    ImGui::InputFloat("Height [mm]", &Tiles.panelHeight, 0.0f, 0.0f, "%.3f");
    Tip("Height of the individual LED panel.");
    // InputInt2 writes two consecutive ints, so the address of x covers y too.
    ImGui::InputInt2("Resolution", &Tiles.panelResolution.x);
    Tip("Resolution of the individual LED panel.");
    ImGui::Separator();
    ImGui::TextUnformatted("Screen");
    ImGui::InputInt("Panel columns", &Tiles.columns, 1, 1);
    Tip("How many panel columns are in the video screen.");
    ImGui::InputInt("Panel rows", &Tiles.rows, 1, 1);
    Tip("How many panel rows are in the video screen.");
    // Runs each frame after the inputs, so a typed zero or negative number is raised before the
    // figures below are computed from it.
    Tiles.KeepAtLeastOne();
    const glm::vec3 size = Tiles.ScreenSize();
    const glm::ivec2 pixels = Tiles.ScreenResolution();
    ImGui::Text("Screen width: %.2f m", size.x);
    ImGui::Text("Screen height: %.2f m", size.y);
    ImGui::Text("Screen resolution: %d x %d px", pixels.x, pixels.y);
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    if (ImGui::Button("Apply", ImVec2(half, 0.0f)))
    {
        ApplyTileCalculator();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Cancel and Escape leave the screen's size and resolution alone, but Tiles keeps the typed
    // values for the next opening.
    if (ImGui::Button("Cancel", ImVec2(half, 0.0f)) || ImGui::IsKeyPressed(UiKey_Escape, false))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void VVideoScreen::DrawContentContextMenu()
{
    ImGui::TextUnformatted("Content:");
    DrawContentOverrideMenu();
    if (ImGui::MenuItem("Export texture")) ExportContentTexture();
    // Only curved screens get the render mode submenu. EndMenu must be skipped when BeginMenu
    // returns false, which this return ensures.
    if (!Curved || !ImGui::BeginMenu("Render mode")) return;
    for (ObjectRenderMode mode : AllowedRenderModes)
        if (ImGui::MenuItem(RenderModeName(mode), nullptr, RenderMode.current == mode) && RenderMode.current != mode)
            SetRenderModeIfAllowed(mode);
    ImGui::EndMenu();
}
