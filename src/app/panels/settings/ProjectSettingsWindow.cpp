// The Project settings window: a tab column (General, DMX, Vornet, UE) and the settings of the
// selected tab. Checkboxes and combos commit their property at once, drags and steppers when
// they are released, so each edit is one undo step.
#include "app/panels/settings/ProjectSettingsWindow.h"

#include "app/project/ProjectSettings.h"
#include "catalogue/VLayerWindow.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"
#include "core/wiring/Registrar.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "panels/settings/ProjectSettingsCrossfades.h"
#include "panels/settings/ProjectSettingsTab.h"
#include "panels/settings/PreferencesWindow.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr float kTabColumnWidth = 70.0f;
constexpr float kTabColumnShownAbove = 96.0f;

void Tooltip(const char* text) { DelayedTooltip(nullptr, text, false); }

// True while the header is expanded, so callers skip the widgets of a closed section. Sections
// start open.
bool Section(const char* label) { return ImGui::CollapsingHeader(label, ImGuiTreeNodeFlags_DefaultOpen); }

// Runs the global object's side effects of a setting (frame rate, vertical sync, ...).
void ApplySetting(int propertyId)
{
    // Call it after the property holds its new value. Without a global object nothing happens and
    // the setting simply stays stored.
    if (VXDummyObject* global = GlobalObject()) global->OnPropertyChanged(propertyId);
}

// A combo over `count` names on an int property; a choice sets it (one undo record). The
// current item can be drawn disabled. True on the frame a choice was made.
bool PropertyCombo(const char* label, VXProperty<int32_t>& property, const char* const* names, int count,
                   bool currentDisabled = false)
{
    // Copied once, so the comparisons in the loop keep to the value the frame began with even
    // after a choice has set the property.
    const int current = property.current;
    // A stored value outside the names, such as 7 in a list of 5, shows an empty preview instead
    // of reading past the array. Every entry can then be chosen.
    const char* preview = current >= 0 && current < count ? names[current] : "";
    bool chosen = false;
    if (ImGui::BeginCombo(label, preview))
    {
        for (int i = 0; i < count; ++i)
        {
            const bool selected = i == current;
            const ImGuiSelectableFlags flags = selected && currentDisabled ? ImGuiSelectableFlags_Disabled : 0;
            // Picking the current entry again is ignored, so it sets nothing and the caller runs
            // no side effects.
            if (ImGui::Selectable(names[i], selected, flags) && i != current)
            {
                property.Set(i, PropFlag_Edit);
                chosen = true;
            }
        }
        ImGui::EndCombo();
    }
    return chosen;
}

// A stepper on an int property: a typed value or a drag runs the change without an undo record
// until the field is released; a step button commits at once. True on the frame it committed.
bool PropertyStepper(const char* label, VXProperty<int32_t>& property, int minimum, int maximum)
{
    // The widget edits a copy; the property only receives the clamped value below.
    int value = property.current;
    bool committed = false;
    const bool changed = InputIntStepper(label, &value, &minimum, &maximum, "%d");
    if (changed)
    {
        // Clamped here as well as bounded in the widget: with a minimum of 1, a typed 0 is stored
        // as 1. The frame rate's denominator relies on this to never become zero through its
        // stepper.
        property.Store(std::clamp(value, minimum, maximum));
        // While the field is held, the new value takes effect through the callback but is not
        // committed. The release check further down relies on "previous" still holding the value
        // from before the edit.
        if (ImGui::IsItemActive())
        {
            property.InvokeCallback(true);
            property.NotifyEdited();
        }
        else
        {
            // Compared before Commit, so the answer does not depend on what Commit does to
            // "previous".
            committed = property.current != property.previous;
            property.Commit(PropFlag_Edit);
        }
    }
    // The release of a typed or dragged edit. A value dragged from 30 to 50 and back to 30 ends
    // equal to "previous", so nothing is committed and the caller sees no change.
    if (ImGui::IsItemDeactivatedAfterEdit() && property.current != property.previous)
    {
        property.Commit(PropFlag_Edit);
        committed = true;
    }
    return committed;
}

// Draws three collapsible sections. Where a setting has side effects beyond its property, the
// widget's true result triggers them in the same frame, after the value is stored.
void DrawGeneralTab(ProjectSettings& s)
{
    ProjectSettingsWindowHooks& hooks = GetProjectSettingsWindowHooks();
    if (Section("General"))
    {
        // The choice is kept twice: in the project's property and, on each change, in the
        // "Incremental" preference.
        if (CheckboxProperty("Project snapshots", s.snapshots)) SetPreferenceBool("Incremental", s.snapshots.current);
        Tooltip("Creates a backup of the project file in a directory next to the main project file.");
        if (s.snapshots.current && hooks.drawSnapshotsPanel) hooks.drawSnapshotsPanel();

        SeparatorWithText("Optimizations");
        static const char* const kDownsampling[] = {"Do not downsample", "1:2", "1:4", "1:8", "1:16"};
        if (PropertyCombo("Preview downsampling", s.previewDownsampling, kDownsampling, 5)) ApplySetting(37);
        Tooltip("When framebuffer is not used on current machine, it can be downsampled to save VRAM.");
        CheckboxProperty("Apply to Notch blocks", s.notchDownsampling);

        ImGui::Separator();
        CheckboxProperty("Enable REST & WebUI", s.webUI);
        Tooltip("Enable Rest interface. Required for Vorexa WebUI.");
    }

    if (Section("Framerates and syncing"))
    {
        // The vertical sync choice is offered in remote support mode only; otherwise the stored
        // mode stays as it is and is not shown.
        if (IsRemoteSupportMode())
        {
            static const char* const kVSync[] = {"VSync one output window", "VSync all output windows", "Off"};
            if (PropertyCombo("Vertical sync", s.vsyncMode, kVSync, 3, true)) ApplySetting(19);
            Tooltip("Vertical sync setting");
        }

        // The result is always a valid index into the presets, because a rate that matches none of
        // them falls back to the last entry. The preview label below can therefore be read without
        // a check.
        const int current = CurrentFrameRateChoice(s.usingCustomFrameRate.current, s.frameRateNum.current,
                                                   s.frameRateDen.current);
        // A rate no choice names (a project stored it, without the custom flag) shows as
        // "Custom" with no steppers: choosing "Custom" then still counts, so they can be had.
        const int customIndex = kFrameRatePresetCount - 1;
        const bool customShownOnly = current == customIndex && !s.usingCustomFrameRate.current;
        if (ImGui::BeginCombo("Project framerate##proj.settings", kFrameRatePresets[current].label))
        {
            for (int i = 0; i < kFrameRatePresetCount; ++i)
                if (ImGui::Selectable(kFrameRatePresets[i].label, i == current) &&
                    (i != current || customShownOnly))
                    ChooseFrameRate(i);
            ImGui::EndCombo();
        }
        Tooltip("Sets the framerate Vorexa will try to run at.\nShould be set to the minimum FPS of your output displays.");

        // The rate is numerator over denominator, so 30000 and 1001 give about 29.97 frames per
        // second. The side effects run when a stepper commits, not on every step of a drag.
        if (s.usingCustomFrameRate.current)
        {
            if (PropertyStepper("Numerator##fps.app", s.frameRateNum, 1, 32767)) ApplySetting(16);
            if (PropertyStepper("Denumerator##fps.app", s.frameRateDen, 1, 32767)) ApplySetting(16);
        }

        if (CheckboxProperty("Force Project framerate", s.enableFrameRate)) ApplySetting(20);
        Tooltip("If checked, Vorexa is going to try to follow Project framerate.\nWorks only if there are no outputs "
                "enabled and if VSync frequency is larger than Project framerate.");

        static const char* const kDeviceRates[] = {"Every frame", "Every second frame", "Every third frame",
                                                   "Every fourth frame", "Every fifth frame"};
        // A reference to the stored rate itself: assigning to it in the loop changes the setting.
        int& rate = DeviceUpdateRate();
        // Clamped for display only. A stored 7 shows as "Every fifth frame", and choosing that
        // entry still writes 4, since the loop compares with the stored value and not the shown
        // one.
        const int shown = std::clamp(rate, 0, 4);
        if (ImGui::BeginCombo("Device update frequency##proj.settings", kDeviceRates[shown]))
        {
            for (int i = 0; i < 5; ++i)
                if (ImGui::Selectable(kDeviceRates[i], i == shown) && i != rate)
                {
                    // Stored with the project without an undo record: marked unsaved directly,
                    // so that closing the project asks before the choice is lost.
                    rate = i;
                    if (const auto& modified = GetProjectModifiedSink()) modified();
                }
            ImGui::EndCombo();
        }
        Tooltip("Determines how often the Device nodes in the Devices window are update.\nIn most cases, it should be "
                "left at Every frame.");
    }

    if (Section("Playback"))
    {
        const float low = 0.0f, high = 340282340.0f;
        DragFloatProperty("Default layer crossfade time [s]", s.defaultCrossFade, 1.0f, &low, &high, "%.3f");
        Tooltip("Determines the cross fade time of every new layer.\nIf you click on the button below, this setting "
                "will be applied to all layers.");
        // Existing layers are written only on this click, with the value the field above holds at
        // that moment.
        if (ImGui::Button("Apply to all existing layers"))
        {
            ApplyCrossfadeToAllLayers(s.defaultCrossFade.current);
        }
        DragFloatProperty("Default section crossfade time [s]", s.defaultSectionFade, 1.0f, &low, &high, "%.3f");
        Tooltip("Determines the cross fade time of every new section.\nIf you click on the button below, this setting "
                "will be applied to all sections.");
        if (ImGui::Button("Apply to all existing sections"))
        {
            ApplyCrossfadeToAllSections(s.defaultSectionFade.current);
        }
    }
}

// Everything on this tab sits in one section, so closing it also hides the asset transfer settings
// and the remote repository part drawn by the hook.
void DrawVornetTab(ProjectSettings& s)
{
    ProjectSettingsWindowHooks& hooks = GetProjectSettingsWindowHooks();
    if (!Section("General")) return;
    static const char* const kEditRates[] = {"Every frame", "Every 2nd frame", "Every 4th frame", "Every 8th frame",
                                             "Every 16th frame"};
    PropertyCombo("Real-time edit updates", s.realtimeEditRate, kEditRates, 5);
    Tooltip("Determines how often real-time edit updates are sent to other machines");

    static const char* const kHeartbeats[] = {"100ms", "200ms", "500ms", "1000ms"};
    // The preference receives the index of the choice, not milliseconds: "500ms" is stored as 2.
    if (PropertyCombo("Heartbeat frequency", s.heartbeatInterval, kHeartbeats, 4, true))
        SetPreferenceInt("RTFrequency", s.heartbeatInterval.current);
    Tooltip("Frequency of machine status updates.");

    // An empty hook counts as no session. The answer is asked once and kept, so BeginDisabled and
    // EndDisabled below always pair up within the frame.
    const bool sessionActive = hooks.vorsyncSessionActive && hooks.vorsyncSessionActive();
    if (sessionActive)
        TextPaletteColor(13, "%s", "Unable to change Kickout grace period because Vorsync session is active.");
    if (sessionActive) ImGui::BeginDisabled();
    PropertyStepper("Backup to Primary failover timeout [frames]", s.syncGrace, 1, 1024);
    Tooltip("The number of consecutive frames the Backup server must miss from\nthe Primary server before it "
            "assumes the Primary role.");
    PropertyStepper("Backup to Secondary failover timout [frames]", s.syncBackupSwitch, 1, 1024);
    Tooltip("The number of consecutive frames the Primary server must miss from\nthe Secondary server before it "
            "triggers a failover from the Backup server.");
    if (sessionActive) ImGui::EndDisabled();

    SeparatorWithText("Assets");
    CheckboxProperty("Restartable Asset transfer", s.restartTransfer);
    Tooltip("Restartable asset transfers are more reliable\nbut cause slower transfer speeds");
    if (hooks.drawRemoteRepositorySettings) hooks.drawRemoteRepositorySettings();
}

// One radio button per named engine version. All of them are greyed out while the hook reports a
// launched engine; without a hook they stay usable.
void DrawUnrealTab(ProjectSettings& s)
{
    ProjectSettingsWindowHooks& hooks = GetProjectSettingsWindowHooks();
    const bool locked = hooks.unrealEngineLaunched && hooks.unrealEngineLaunched();
    if (locked) ImGui::BeginDisabled();
    for (int i = 0; i < UnrealEngineVersionCount; ++i)
    {
        const char* name = UnrealEngineVersionName(i);
        // Versions without a name get no button, but the loop index is still what gets stored, so
        // the gaps do not shift the numbers of the later versions.
        if (!name) continue;
        // ImGui does not display what follows "##"; it only makes the button's ID distinct.
        const std::string label = std::string(name) + "##engn";
        if (ImGui::RadioButton(label.c_str(), s.unrealEngine.current == i)) s.unrealEngine.Set(i, PropFlag_Edit);
    }
    if (locked) ImGui::EndDisabled();
}
}  // namespace

// One shared instance, created on first use. Unregistering assigns empty hooks to it rather than
// replacing it, so references to it stay valid.
ProjectSettingsWindowHooks& GetProjectSettingsWindowHooks()
{
    static ProjectSettingsWindowHooks hooks;
    return hooks;
}

// The custom flag wins even when the numbers equal a preset. Without it, numerator and denominator
// must both match exactly: a stored 50/2 does not match a 25/1 entry, although the rate is the
// same, and yields the last index, "Custom".
int CurrentFrameRateChoice(bool custom, int numerator, int denominator)
{
    const int customIndex = kFrameRatePresetCount - 1;
    if (custom) return customIndex;
    for (int i = 0; i < customIndex; ++i)
        if (kFrameRatePresets[i].numerator == numerator && kFrameRatePresets[i].denominator == denominator) return i;
    return customIndex;
}

// Sets the flag and, for a preset, both numbers, then applies the rate once. A choice outside the
// table or a missing project is ignored.
void ChooseFrameRate(int choice)
{
    ProjectSettings* s = GetProjectSettings();
    if (!s || choice < 0 || choice >= kFrameRatePresetCount) return;
    const FrameRatePreset& preset = kFrameRatePresets[choice];
    UndoController* undo = GetUndoController();
    // A transaction is opened only if none is running, so that the separate Set calls become one
    // undo step. Inside a caller's transaction they join that one, and ending it is left to the
    // caller.
    const bool open = undo && !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    // "Custom" is recognised here by its label, but by its last place in the table in
    // CurrentFrameRateChoice and the combo. The entry with this label must therefore stay last.
    const bool custom = std::strcmp(preset.label, FrameRateCustomLabel) == 0;
    s->usingCustomFrameRate.Set(custom, PropFlag_Edit);
    // "Custom" opens the steppers on the rate the project has; its record's 60/1 is no rate.
    if (!custom)
    {
        s->frameRateNum.Set(preset.numerator, PropFlag_Edit);
        s->frameRateDen.Set(preset.denominator, PropFlag_Edit);
    }
    // Runs after all the values are set, so the side effects never see a new numerator with an old
    // denominator.
    ApplySetting(16);
    if (open) undo->EndTransaction(true);
}

// Draws the contents only; the caller must already have begun the window. Without a project the
// window stays empty.
void DrawProjectSettingsWindow()
{
    ProjectSettings* s = GetProjectSettings();
    if (!s) return;
    // A scale that is zero or negative counts as 1, which keeps the column from collapsing to no
    // width.
    const float scale = UiScale > 0.0f ? UiScale : 1.0f;
    // The frame of the Preferences window: its palette background, and after the window used
    // the arrow keys itself its regions take no keyboard navigation of their own.
    const VWindowBase* owner = CurrentWindow;
    const ImGuiWindowFlags childFlags =
        owner && owner->arrowKeysUsedPrevFrame ? ImGuiWindowFlags_NoNavInputs : ImGuiWindowFlags_None;
    // These two colours are popped together at the end. The function must not return in between,
    // or the style stack is left unbalanced.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, UiPalette.floats[0]);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, UiPalette.floats[0]);
    // A narrow window keeps only the content of the selected tab.
    if (ImGui::GetWindowWidth() > kTabColumnShownAbove * scale)
    {
        ImGui::BeginChild("settings_buttons##proj.settings", ImVec2(kTabColumnWidth * scale, 0.0f), false, childFlags);
        // The position of a label is the value written to the selected tab, so this order must
        // agree with the tab constants in the switch below.
        static const char* const kTabs[] = {"General##proj.settings", "DMX##proj.settings", "Vornet##proj.settings",
                                            "UE##proj.settings"};
        // The selection changes before the content is drawn, so a clicked tab shows its settings
        // in the same frame.
        for (int i = 0; i < 4; ++i)
            if (ActiveButton(kTabs[i], ProjectSettingsTab == i)) ProjectSettingsTab = i;
        ImGui::EndChild();
        ImGui::SameLine();
    }
    // A size of zero makes the region fill the space that remains, beside the column or, in a
    // narrow window, all of it.
    ImGui::BeginChild("settings_property##proj.settings", ImVec2(0.0f, 0.0f), false, childFlags);
    PushSettingsFieldWidth();
    // The DMX tab is drawn wholly by its hook and is blank without one. Any value without a case
    // of its own falls to the General tab.
    switch (ProjectSettingsTab)
    {
    case ProjectSettingsTab_Dmx:
        if (const auto& dmx = GetProjectSettingsWindowHooks().drawDmxTab) dmx();
        break;
    case ProjectSettingsTab_Vornet: DrawVornetTab(*s); break;
    case ProjectSettingsTab_UE: DrawUnrealTab(*s); break;
    default: DrawGeneralTab(*s); break;
    }
    ImGui::PopItemWidth();
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
}

// Registers the window's body and the link through which Preferences reaches this window.
void RegisterProjectSettingsWindow(Registrar& registrar)
{
    registrar.WindowBody(Window_ProjectSettings, [] { DrawProjectSettingsWindow(); });
    // Preferences' "Select UE version" shows this window on its Unreal Engine tab, brought
    // forward and un-collapsed when it already exists.
    GetPreferencesWindowLinks().openProjectSettingsUeTab = [] {
        // Set before the window is looked up, so the Unreal Engine tab is selected even when there
        // is no window yet to bring forward.
        ProjectSettingsTab = ProjectSettingsTab_UE;
        WindowRegistryEntry* entry = RegistryEntry(Window_ProjectSettings);
        if (!entry || !entry->window) return;
        entry->window->open = true;
        RequestWindowFocus(entry->title);
    };
}

// Clears the link and all hooks. Drawing with empty hooks still works: the optional panels are
// left out, and no session or launched engine is assumed.
void UnregisterProjectSettingsWindow()
{
    GetPreferencesWindowLinks().openProjectSettingsUeTab = nullptr;
    GetProjectSettingsWindowHooks() = ProjectSettingsWindowHooks{};
}
