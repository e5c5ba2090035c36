#include "stage/ViewportSettings.h"

#include "core/util/Preferences.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportSection.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kDefaultHelperSphereRadius = 10;

// The look the preferences edit: the viewport's own, or a stand-in before it exists.
ViewportFloorLook& EditedLook()
{
    static ViewportFloorLook standIn;
    StageViewport* viewport = GetStageViewport();
    return viewport ? viewport->look : standIn;
}

void RebuildFloor()
{
    if (StageViewport* viewport = GetStageViewport()) viewport->RebuildFloor();
}

// The radius and the sphere drawn at it change together, wherever the radius comes from (the
// field, Reset, the preference read at start-up, after the Objects window made its sphere).
void TakeHelperSphereRadius(int radius)
{
    HelperSphereRadius() = std::max(radius, 1);
    GetObjectsWindow().BuildHelperSphere();
}


// A colour editor that changes the look while it is dragged; the preference is written once the
// edit is finished. True while it changed this frame.
bool ColourPreference(const char* label, glm::vec3& colour, const char* preference, bool rebuild)
{
    float edited[3] = {colour.r, colour.g, colour.b};
    const bool changed = ColorEditFinite(label, edited, 3);
    if (changed)
    {
        colour = glm::vec3(edited[0], edited[1], edited[2]);
        if (rebuild) RebuildFloor();
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) SetPreferenceString(preference, FormatColourPreference(colour));
    return changed;
}

// A tile stepper held to its range; a finished step or typed value rebuilds and is written.
void TilePreference(const char* label, int& value, int minimum, int maximum, const char* preference)
{
    int edited = value;
    if (!InputIntStepper(label, &edited, &minimum, &maximum, "%d")) return;
    value = std::clamp(edited, minimum, maximum);
    RebuildFloor();
    SetPreferenceInt(preference, value);
}
}  // namespace

void UpdateViewportProjection()
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return;
    const float aspect = viewport->width > 0 && viewport->height > 0
                             ? static_cast<float>(viewport->width) / static_cast<float>(viewport->height)
                             : 16.0f / 9.0f;
    viewport->camera.SetPerspective(static_cast<float>(viewport->look.viewAngle), aspect, 0.01f, 1000.0f);
}

int& HelperSphereRadius()
{
    static int radius = kDefaultHelperSphereRadius;
    return radius;
}

ViewportSettingsHooks& GetViewportSettingsHooks()
{
    static ViewportSettingsHooks hooks;
    return hooks;
}

std::string FormatColourPreference(const glm::vec3& colour)
{
    char text[128];
    std::snprintf(text, sizeof text, "%f;%f;%f", static_cast<double>(colour.r), static_cast<double>(colour.g),
                  static_cast<double>(colour.b));
    return text;
}

void DrawViewportPreferences()
{
    ViewportFloorLook& look = EditedLook();
    SeparatorWithText("Skybox");
    ColourPreference("Background color##preferences", look.backgroundColour, "BackgroundColor", false);

    SeparatorWithText("Floor");
    if (ImGui::Checkbox("Draw floor##preferences", &look.drawFloor)) SetPreferenceBool("DrawFloor", look.drawFloor);
    if (look.drawFloor)
    {
        ColourPreference("Floor color##preferences", look.floorColour, "FloorColor", true);
        ColourPreference("Grid color##preferences", look.gridColour, "GridColor", true);
        TilePreference("Number of tiles##preferences", look.tileCount, 1, 64, "TileCount");
        TilePreference("Tile size [m]##preferences", look.tileSize, 1, 10, "TileSize");
    }

    SeparatorWithText("Other");
    DrawHelperSphereRadiusSetting();

    if (ImGui::Button("Reset", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f)))
    {
        ResetViewportPreferences();
        StoreViewportPreferences();
    }
}

void DrawHelperSphereRadiusSetting()
{
    int& radius = HelperSphereRadius();
    ImGui::InputInt("Helper sphere radius [mm]", &radius, 1, 100);
    DelayedTooltip(nullptr, "Radius for helper spheres that are rendered in Viewport.", false);
    if (!ImGui::IsItemDeactivatedAfterEdit()) return;
    TakeHelperSphereRadius(radius);
    SetPreferenceInt("HelpSphereRadius", radius);
    if (ViewportSettingsHooks& hooks = GetViewportSettingsHooks(); hooks.rebuildCalibrationSpheres)
        hooks.rebuildCalibrationSpheres();
    for (ViewportActor* actor : CollectEveryActor())
    {
        actor->SpheresDirty = true;
        actor->FinalizeAfterLoad();
    }
}

void ResetViewportPreferences()
{
    ViewportFloorLook& look = EditedLook();
    static_cast<ViewportSettings&>(look) = ViewportSettings{};
    look.hideVirtualObjects = false;
    // The project's copies of the view angle and hidden virtual objects follow, so that
    // the next frame does not bring the old values back.
    ViewportSectionOptions& options = GetViewportSectionOptions();
    options.viewAngle = look.viewAngle;
    options.hideVirtual = false;
    GetObjectsWindow().ShowLabels = false;
    TakeHelperSphereRadius(kDefaultHelperSphereRadius);
    RebuildFloor();
    UpdateViewportProjection();
}

void SetShowWarnings(bool on)
{
    EditedLook().showWarnings = on;
    SetPreferenceBool("ShowWarnings", on);
}

void StoreViewportPreferences()
{
    const ViewportFloorLook& look = EditedLook();
    SetPreferenceInt("TileSize", look.tileSize);
    SetPreferenceInt("TileCount", look.tileCount);
    SetPreferenceBool("DrawFloor", look.drawFloor);
    SetPreferenceString("BackgroundColor", FormatColourPreference(look.backgroundColour));
    SetPreferenceString("FloorColor", FormatColourPreference(look.floorColour));
    SetPreferenceString("GridColor", FormatColourPreference(look.gridColour));
    SetPreferenceBool("ShowWarnings", look.showWarnings);
    SetPreferenceInt("HelpSphereRadius", HelperSphereRadius());
}

void ApplyViewportPreferences(StageViewport& viewport, const ViewportSettings& stored, int helperSphereRadius)
{
    ViewportFloorLook& look = viewport.look;
    look.backgroundColour = stored.backgroundColour;
    look.floorColour = stored.floorColour;
    look.gridColour = stored.gridColour;
    look.tileCount = std::clamp(stored.tileCount, 1, 64);
    look.tileSize = std::clamp(stored.tileSize, 1, 10);
    look.drawFloor = stored.drawFloor;
    look.showWarnings = stored.showWarnings;
    TakeHelperSphereRadius(helperSphereRadius);
    viewport.RebuildFloor();
}
