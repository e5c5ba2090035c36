// The Preferences window's frame (tab column and content region) and its General and UI tabs.
#include "panels/settings/PreferencesWindow.h"

#include "core/util/ColourDepth.h"
#include "core/util/DragDropState.h"
#include "core/util/LockPassword.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/Preferences.h"
#include "core/util/StringHelpers.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "variables/V1Curve.h"
#include "graph/wires/VConnection.h"
#include "remote_services/WebServices.h"
#include "stage/StageViewport.h"
#include "stage/TransformGizmo.h"
#include "stage/ViewportSettings.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/workspace/FloatingWindowArrangement.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void ShellPreferencePointers::PointAt(ShellPreferenceValues& r)
{
    checkUpdates = &r.checkUpdates;
    blankProject = &r.blankProject;
    useHmsf = &r.useHmsf;
    snapToFrame = &r.snapToFrame;
    snapping = &r.snapping;
    defaultMarkerAsCue = &r.defaultMarkerAsCue;
    defaultSectionDuration = &r.defaultSectionDuration;
    defaultLayerDuration = &r.defaultLayerDuration;
    fullScreen = &r.fullScreen;
    showClock = &r.showClock;
    logBlinkTime = &r.logBlinkTime;
    connectionCurvature = &r.connectionCurvature;
    transparencyGrid = &r.transparencyGrid;
    logoBrightness = &r.logoBrightness;
    clusterProjectsPath = &r.clusterProjectsPath;
    clusterCastAddress = &r.clusterCastAddress;
    clusterCastPort = &r.clusterCastPort;
    syncCastAddress = &r.syncCastAddress;
    syncCastPort = &r.syncCastPort;
    clusterOnStartup = &r.clusterOnStartup;
    clusterCombine = &r.clusterCombine;
    clusterCollapseGui = &r.clusterCollapseGui;
}

ShellPreferenceValues& PreferencesWindowOwnValues()
{
    static ShellPreferenceValues values;
    return values;
}

PreferencesWindowLinks::PreferencesWindowLinks()
{
    values.PointAt(PreferencesWindowOwnValues());
}

PreferencesWindowLinks& GetPreferencesWindowLinks()
{
    static PreferencesWindowLinks links;
    return links;
}

PreferencesTab& CurrentPreferencesTab()
{
    static PreferencesTab tab = PreferencesTab_General;
    return tab;
}

namespace
{
constexpr int kPreferencesWindowWarningColour = 13;
constexpr int kThanksColour = 3;

// A section header; every section starts open but "Lock".
bool PreferencesWindowSection(const char* label, bool startOpen = true)
{
    return ImGui::CollapsingHeader(label, startOpen ? ImGuiTreeNodeFlags_DefaultOpen : 0);
}

void PreferencesWindowTip(const char* text) { DelayedTooltip(nullptr, text, false); }

void StoreNumberText(const char* name, const char* format, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    SetPreferenceString(name, text);
}

// The edit values of the window itself: the DPI scale being edited (unset until first shown)
// and the bit depth chosen for the next start.
struct EditValues
{
    float dpiScale = -1.0f;
    int bitDepth = 0;
    // The masked lock field starts empty: the stored password is a hash and is never shown.
    char lockPassword[128] = {};
    // Typed but not yet hashed; the frame the field was last active in. Hashing is slow on
    // purpose, so it runs once when the field is left, not on every key.
    bool lockPasswordEdited = false;
    int lockPasswordActiveFrame = -1;
    // The front panel's serial device as stored, read when the row is first drawn; a string
    // rather than a fixed field, so a long device path is edited and stored whole.
    std::string frontPanelDevice;
    bool frontPanelDeviceRead = false;
};
EditValues& Edit()
{
    static EditValues values;
    return values;
}

float ScaleInUse()
{
    const auto& hook = GetPreferencesWindowLinks().uiScaleInUse;
    return hook ? hook() : UiScale;
}

// Two numbers stored as one "min;max" text, written when either field is released. Each field
// is held by the other, so the minimum never passes the maximum: an inverted pair would give
// every new variable an empty range.
template <typename T>
void RangeRow(const char* label, const char* id, T (&range)[2], ImGuiDataType type, T minimum, T maximum,
              const char* storeFormat, const char* preference, const char* tooltip)
{
    ImGui::PushID(id);
    const float full = ImGui::CalcItemWidth();
    const float half = std::max(1.0f, (full - ImGui::GetStyle().ItemInnerSpacing.x) * 0.5f);
    const char* shown = type == ImGuiDataType_Float ? "%.3f" : "%d";
    bool released = false;
    ImGui::SetNextItemWidth(half);
    const T lowTop = std::clamp(range[1], minimum, maximum);
    if (DragScalarClamped("##min", type, &range[0], 1.0f, &minimum, &lowTop, shown))
        range[0] = std::clamp(range[0], minimum, lowTop);
    released |= ImGui::IsItemDeactivatedAfterEdit();
    PreferencesWindowTip(tooltip);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::SetNextItemWidth(half);
    const T highBottom = std::clamp(range[0], minimum, maximum);
    if (DragScalarClamped("##max", type, &range[1], 1.0f, &highBottom, &maximum, shown))
        range[1] = std::clamp(range[1], highBottom, maximum);
    released |= ImGui::IsItemDeactivatedAfterEdit();
    PreferencesWindowTip(tooltip);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextUnformatted(label);
    ImGui::PopID();
    if (!released) return;
    char text[96];
    if constexpr (std::is_same_v<T, float>)
        std::snprintf(text, sizeof text, storeFormat, static_cast<double>(range[0]), static_cast<double>(range[1]));
    else
        std::snprintf(text, sizeof text, storeFormat, range[0], range[1]);
    SetPreferenceString(preference, text);
}

// A combo of curve interpolations from `first` on ("Catmul-Rom", "Linear", "Stepped").
void InterpolationRow(const char* label, int32_t& value, int first, const char* preference, const char* tooltip)
{
    const int shown = std::clamp(value, 0, 2);
    if (ImGui::BeginCombo(label, CurveKeyKindLabel(shown)))
    {
        for (int i = first; i < 3; ++i)
            if (ImGui::Selectable(CurveKeyKindLabel(i), i == value))
            {
                value = i;
                SetPreferenceInt(preference, value);
            }
        ImGui::EndCombo();
    }
    PreferencesWindowTip(tooltip);
}

void DrawContactDetails()
{
    ContactDetails& contact = Contact();
    WebServices* services = GetWebServices();
    bool hovered = false;
    // Edited in place at any length: a fixed buffer would cut a long name, which the e-mail
    // check then stores.
    const auto text = [&](const char* label, std::string& value) {
        InputStdString(label, value);
        hovered |= ImGui::IsItemHovered();
    };
    text("First name", contact.firstName);
    text("Last name", contact.lastName);
    ImGui::BeginGroup();
    EmailField(contact.email);
    ImGui::EndGroup();
    hovered |= ImGui::IsItemHovered();
    if (hovered) ImmediateTooltip("These contact details help us provide quicker technical support in case there is a software issue.");

    // The window never stores the three texts itself: the check does, once the service
    // confirmed the address.
    const int state = services ? services->EmailState.load() : WebJob_Idle;
    ImGui::BeginDisabled(state == WebJob_Running);
    if (ImGui::Button("Apply", ImVec2(-FLT_MIN, 0.0f)) && services) services->EmailState = WebJob_Requested;
    ImGui::EndDisabled();
    if (state == WebJob_Running)
        ImGui::TextUnformatted("Checking...");
    else if (state == WebJob_ClosedFinished)
    {
        if (services->EmailMatched)
            TextPaletteColor(kThanksColour, "Thank you!");
        else
            TextPaletteColor(kPreferencesWindowWarningColour, "Sorry, could not find your email in our database.");
    }
}

void DrawRendering()
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    if (VXCallbackProperty<float>* epsilon = links.pixelEpsilon ? links.pixelEpsilon() : nullptr)
    {
        const float lo = 0.0f, hi = 1.0f;
        DragFloatProperty("Render node pixel epsilon", *epsilon, 0.001f, &lo, &hi, "%.3f");
        if (ImGui::IsItemDeactivatedAfterEdit())
            SetPreferenceInt("PixelBleedEpsion", std::abs(static_cast<int32_t>(*epsilon->ValuePtr() * 1000000.0f)));
        PreferencesWindowTip("Clamps shader UV coordinates to [0.0 + epsilon, 1.0 - epsilon]. Rectifies edge pixel artifacts.");
    }

    EditValues& edit = Edit();
    const int inUse = ColourDepthInForce() == 10 ? 10 : 8;
    if (edit.bitDepth == 0) edit.bitDepth = inUse;
    const char* chosen = edit.bitDepth == 10 ? "10 bit" : "8 bit";
    if (ImGui::BeginCombo("Bit depth", chosen))
    {
        const bool toTen = edit.bitDepth != 10;
        if (ImGui::Selectable(toTen ? "10 bit" : "8 bit"))
        {
            edit.bitDepth = toTen ? 10 : 8;
            SetPreferenceBool("HdrMode", toTen);
        }
        ImGui::EndCombo();
    }
    PreferencesWindowTip("Determines the bit depth of all textures inside Vorexa.\nSimilar setting should also be set in Nvidia control panel.");
    if (edit.bitDepth != inUse)
        TextColoredU32(ImGui::GetColorU32(ImGuiCol_PlotHistogram), "Change will be applied after application restart.");
}
}  // namespace

void DrawPreferencesGeneralTab()
{
    ShellPreferencePointers& v = GetPreferencesWindowLinks().values;
    const bool support = IsRemoteSupportMode();

    if (PreferencesWindowSection("General"))
    {
        WebServices* services = GetWebServices();
        const bool checking = services && services->VersionState == WebJob_Running;
        if (CheckboxLockable("Check for updates", v.checkUpdates, checking))
        {
            SetPreferenceBool("CheckUpdates", *v.checkUpdates);
            if (services) services->VersionState = WebJob_Requested;
        }
        PreferencesWindowTip("If checked, Vorexa will check if there's a new version available on startup.");
        if (ImGui::Checkbox("Start with blank project", v.blankProject)) SetPreferenceBool("BlankProject", *v.blankProject);
        PreferencesWindowTip("If checked, Vorexa will start with a blank project instead of the default 'stage' one.");
        if (support)
        {
            if (ImGui::Checkbox("HH:MM:SS:FF format", v.useHmsf))
            {
                gTimecodePinsUseHmsf = *v.useHmsf;
                SetPreferenceBool("UseHMSF", *v.useHmsf);
            }
            PreferencesWindowTip("Determines whether time is displayed in seconds or in standard timecode HH:MM:SS:FF format.");
        }
    }

    if (PreferencesWindowSection("Snapping"))
    {
        if (InputIntStepperRange("Snapping [px]", v.snapping, 1, 512))
        {
            *v.snapping = std::clamp(*v.snapping, 1, 512);
            GetTimelineEditorPreferences().snappingPixels = *v.snapping;
            SetTimeSnappingPixels(*v.snapping);
            SetPreferenceInt("Snapping", std::abs(*v.snapping));
        }
        PreferencesWindowTip("Determines the snaping distances in screen space. This applies to the entire program.");
        if (support)
        {
            if (ImGui::Checkbox("Snap to frame", v.snapToFrame))
            {
                GetTimelineEditorPreferences().snapToFrame = *v.snapToFrame;
                SetPreferenceBool("SnapToFrame", *v.snapToFrame);
            }
            PreferencesWindowTip("Snap timeline elements such as layers to individual frames.");
        }
        int& rotating = GetGizmoSettings().rotationIncrement;
        if (InputIntStepper("Rotation increment [deg]", &rotating, nullptr, nullptr))
        {
            // The stored value is the magnitude, and so is the step the gizmo snaps by; kept
            // within one turn, as the start-up reads it, so that the most negative number
            // typed has a magnitude too.
            rotating = std::abs(std::clamp(rotating, -360, 360));
            SetPreferenceInt("Rotating", rotating);
        }
        PreferencesWindowTip("Determines the rotation increment when using rotation gizmo in the Viewport.");
    }

    if (PreferencesWindowSection("Your details")) DrawContactDetails();

    if (PreferencesWindowSection("Default values"))
    {
        if (ImGui::Checkbox("Use Markers as Cues", v.defaultMarkerAsCue))
            SetPreferenceBool("DefaultMarkerAsCue", *v.defaultMarkerAsCue);
        SeparatorWithText("Durations");
        const float lo = kMinDefaultDuration, hi = kMaxDefaultDuration;
        const auto duration = [&](const char* label, float* value, const char* preference, const char* tooltip) {
            DragScalarClamped(label, ImGuiDataType_Float, value, 1.0f, &lo, &hi, "%.3f");
            const bool released = ImGui::IsItemDeactivatedAfterEdit();
            PreferencesWindowTip(tooltip);
            if (!released) return false;
            *value = std::clamp(*value, lo, hi);
            StoreNumberText(preference, "%.2f", *value);
            return true;
        };
        duration("Default section duration [s]", v.defaultSectionDuration, "DefaultSectionDuration",
                 "Determines the default duration of a new section.");
        if (duration("Default layer duration [s]", v.defaultLayerDuration, "DefaultLayerDuration",
                     "Determines the default duration of a new layer if not set by the asset."))
            GetTimelineEditorPreferences().defaultLayerDuration = *v.defaultLayerDuration;

        SeparatorWithText("Variable Min and Max");
        const int32_t intLimit = 536870911;
        const float floatLimit = 340282340.0f;
        RangeRow("Integer", "integerRange", gDefaultIntegerRange, ImGuiDataType_S32, -intLimit, intLimit, "%d;%d",
                 "DefaultIntegerRange", "This settings affects min and max values of new integer variables.");
        RangeRow("Float", "floatRange", gDefaultFloatRange, ImGuiDataType_Float, -floatLimit, floatLimit, "%.3f;%.3f",
                 "DefaultFloatRange",
                 "This settings affects min and max values of all new variables with floating point values:\nfloat, vec2, vec3 and others.");
        RangeRow("Resolution", "resolutionRange", gDefaultResolutionRange, ImGuiDataType_S32, -intLimit, intLimit, "%d;%d",
                 "DefaultResolutionRange", "This settings affects min and max values of new resolution variables.");

        SeparatorWithText("Interpolation");
        CurvePreferences& curves = GetCurvePreferences();
        InterpolationRow("Integer##interpolation", curves.defaultIntegerInterpolate, 1, "DefaultIntegerInterpolate",
                         "This settings affects default curve section interpolation for integer variables.");
        InterpolationRow("Float##interpolation", curves.defaultFloatInterpolate, 0, "DefaultFloatInterpolate",
                         "This settings affects default curve section interpolation for float variables.");
    }

    if (PreferencesWindowSection("Rendering")) DrawRendering();

    ImGui::Separator();
    bool supportMode = support;
    if (ImGui::Checkbox("Remote support mode", &supportMode))
    {
        SetRemoteSupportMode(supportMode);
        SetPreferenceBool("DeveloperMode", supportMode);
    }
    PreferencesWindowTip("If checked, Vorexa will create additional log entries and display additional debug and support labels throughout the program.\nWe suggest you leave it unchecked if you don't need it.");
}

void DrawPreferencesUiTab()
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    ShellPreferencePointers& v = links.values;
    EditValues& edit = Edit();

    if (PreferencesWindowSection("General"))
    {
        const float inUse = ScaleInUse();
        if (edit.dpiScale < 0.0f) edit.dpiScale = inUse;
        const float lo = 0.5f, hi = 3.0f;
        if (DragScalarClamped("DPI Scale", ImGuiDataType_Float, &edit.dpiScale, 0.01f, &lo, &hi, "%.3f"))
        {
            edit.dpiScale = std::clamp(edit.dpiScale, lo, hi);
            StoreNumberText("DPIScale", "%f", edit.dpiScale);
        }
        if (std::fabs(edit.dpiScale - inUse) > 1e-6f) TextPaletteColor(kPreferencesWindowWarningColour, "Restart application to apply");
        ImGui::Separator();

        if (ImGui::Checkbox("Start in fullscreen", v.fullScreen)) SetPreferenceBool("FullScreen", *v.fullScreen);
        PreferencesWindowTip("For performance reasons it is recommended to have Vorexa run in Fullscreen mode.");
        VXWindowController& arrangement = GetWindowController();
        if (ImGui::Checkbox("Auto-collapse undocked windows", &arrangement.collapseUndocked))
            SetPreferenceBool("CollapseUndocked", arrangement.collapseUndocked);
        if (ImGui::Checkbox("Show system clock", v.showClock)) SetPreferenceBool("ShowClock", *v.showClock);
        StageViewport* viewport = GetStageViewport();
        bool warnings = viewport ? viewport->look.showWarnings : true;
        if (ImGui::Checkbox("Show Viewport warnings", &warnings)) SetShowWarnings(warnings);

        if (InputIntStepperReleased("Log blinking time [s]", v.logBlinkTime, 5, 300))
        {
            *v.logBlinkTime = std::clamp(*v.logBlinkTime, 5, 300);
            if (Logger* logger = GetLogger()) logger->SetBlinkSeconds(*v.logBlinkTime);
            SetPreferenceInt("LogBlinkTime", *v.logBlinkTime);
        }
        PreferencesWindowTip("Determines how many seconds the log slot will blink after every new warning or error log entry.");
        CurvePreferences& curves = GetCurvePreferences();
        if (InputIntStepperRange("Curve segments", &curves.segments, 3, 999))
            SetPreferenceInt("Segments", std::abs(curves.segments));
        PreferencesWindowTip("Determines how many segments each section of a curve in Curve editor has.\nIn most cases it should be left at the default value.");

        const float c0 = 0.0f, c1 = 1.0f;
        if (DragScalarClamped("Node connection curvature", ImGuiDataType_Float, v.connectionCurvature, 0.01f, &c0, &c1, "%.3f"))
            SetNodeConnectionCurvature(*v.connectionCurvature);
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            *v.connectionCurvature = std::clamp(*v.connectionCurvature, c0, c1);
            SetNodeConnectionCurvature(*v.connectionCurvature);
            SetPreferenceInt("NodeConnectionCurvature", static_cast<int32_t>(*v.connectionCurvature * 1000.0f));
        }
        PreferencesWindowTip("Determines the curvature of node connections in Layer Layouts.");
        if (ImGui::Checkbox("Show transparency grid", v.transparencyGrid))
        {
            if (links.setTransparencyGrid) links.setTransparencyGrid(*v.transparencyGrid);
            SetPreferenceBool("TransparencyGrid", *v.transparencyGrid);
        }
        PreferencesWindowTip("If checked, underneath every texture thumbnail in texture nodes in Layer Layouts there will be a transparency grid rendered.\nUseful for observing semitransparent textures.");
    }

    if (PreferencesWindowSection("Viewport")) DrawViewportPreferences();

    if (PreferencesWindowSection("Lock", false))
    {
        // What is typed replaces the stored hash once the field is left (Enter, a click
        // elsewhere, the window closed); an empty field, or one below the lock's minimum,
        // removes the default password.
        if (ImGui::InputText("Default lock password##Password", edit.lockPassword, sizeof edit.lockPassword,
                             ImGuiInputTextFlags_Password))
            edit.lockPasswordEdited = true;
        if (ImGui::IsItemActive()) edit.lockPasswordActiveFrame = ImGui::GetFrameCount();
        CommitPreferencesWindowEdits();
        PreferencesWindowTip("Determines the default lock UI password.\nUseful if you want to prevent unauthorized access to the software.");
        const std::size_t length = LockPasswordLetters(edit.lockPassword);
        if (length > 0 && length < kMinimumLockPasswordLength) TextPaletteColor(kPreferencesWindowWarningColour, "Password has to be at least 6 characters long");
    }

    const float b0 = 0.0f, b1 = 1.0f;
    DragScalarClamped("Ostrel logo brightness", ImGuiDataType_Float, v.logoBrightness, 0.01f, &b0, &b1, "%.3f");
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        StoreNumberText("OstrelLogoBrightness", "%f", *v.logoBrightness);
        if (links.setLogoBrightness) links.setLogoBrightness(*v.logoBrightness);
    }
    if (!edit.frontPanelDeviceRead)
    {
        GetPreferenceString("FrontPanelDevice", edit.frontPanelDevice, false);
        edit.frontPanelDeviceRead = true;
    }
    InputStdString("Front-panel device", edit.frontPanelDevice);
    if (ImGui::IsItemDeactivatedAfterEdit()) SetPreferenceString("FrontPanelDevice", edit.frontPanelDevice);
    PreferencesWindowTip("The serial device of the front-panel display, for example /dev/ttyUSB0.\nEmpty: this machine "
                         "has no front panel. Used from the next start.");
}

void CommitPreferencesWindowEdits()
{
    EditValues& edit = Edit();
    if (!edit.lockPasswordEdited || edit.lockPasswordActiveFrame == ImGui::GetFrameCount()) return;
    edit.lockPasswordEdited = false;
    if (!StoreDefaultLockPassword(GetPreferencesStore(), edit.lockPassword))
        LogMessage("Preferences", LogLevel_Warning, "Couldn't store the default lock password");
}

void PushSettingsFieldWidth()
{
    constexpr float kWidestFieldInLines = 40.0f;
    const float regionWidth = ImGui::GetContentRegionAvail().x;
    ImGui::PushItemWidth(std::max(1.0f, std::floor(std::min(regionWidth * 0.65f, kWidestFieldInLines * ImGui::GetFontSize()))));
}

void DrawPreferencesWindowBody()
{
    const float s = UiScale;
    VWindowBase* owner = CurrentWindow;
    // After the window used the arrow keys itself, its children take no keyboard navigation.
    const ImGuiWindowFlags childFlags =
        owner && owner->arrowKeysUsedPrevFrame ? ImGuiWindowFlags_NoNavInputs : ImGuiWindowFlags_None;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, UiPalette.floats[0]);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, UiPalette.floats[0]);
    ImGui::PushID("preferences");
    PreferencesTab& tab = CurrentPreferencesTab();
    if (ImGui::GetContentRegionAvail().x > 96.0f * s)
    {
        ImGui::BeginChild("settings_buttons", ImVec2(70.0f * s, 0.0f), false, childFlags);
        static const char* const kTabs[] = {"General", "UI", "Vornet", "UE", "Files"};
        for (int i = 0; i < 5; ++i)
            if (ActiveButton(kTabs[i], tab == i)) tab = static_cast<PreferencesTab>(i);
        ImGui::EndChild();
        ImGui::SameLine();
    }
    ImGui::BeginChild("settings_property", ImVec2(0.0f, 0.0f), false, childFlags);
    PushSettingsFieldWidth();
    switch (tab)
    {
    case PreferencesTab_General: DrawPreferencesGeneralTab(); break;
    case PreferencesTab_UI: DrawPreferencesUiTab(); break;
    case PreferencesTab_Vornet: DrawPreferencesVornetTab(); break;
    case PreferencesTab_UE: DrawPreferencesUeTab(); break;
    case PreferencesTab_Files: DrawPreferencesFilesTab(); break;
    }
    ImGui::PopItemWidth();
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::PopStyleColor(2);
    // A field left by switching tabs or folding its section is not drawn again to see it go.
    CommitPreferencesWindowEdits();
}

