// The Preferences tool window: the per-user settings of the program in the tabs General, UI,
// Vornet, UE and Files. Every setting is written to the user's preferences at once (on change
// or on release, as each row says), so nothing has to be saved.
#pragma once

#include "core/util/PreferenceTable.h"

#include "core/object/VXProperty.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct LayerTemplateInfo;

enum PreferencesTab : int
{
    PreferencesTab_General = 0,
    PreferencesTab_UI = 1,
    PreferencesTab_Vornet = 2,
    PreferencesTab_UE = 3,
    PreferencesTab_Files = 4,
};
// The selected tab, process-wide; it survives closing the window. Panels that open the window
// on a tab set it first.
PreferencesTab& CurrentPreferencesTab();

// The settings the application shell keeps for its own readers (start-up choices, the status
// bar, new timeline elements, the cluster settings its controller will take). The window edits
// them in place through ShellPreferencePointers; until the shell points those at its own record
// they point at a record of the window's own holding the stored defaults. Settings with a live
// variable in a lower subsystem (curve, gizmo, variable ranges) are edited there directly.

struct ShellPreferenceValues
{
    bool checkUpdates = true;
    bool blankProject = false;
    bool useHmsf = true;
    bool snapToFrame = true;
    int snapping = 16;
    bool defaultMarkerAsCue = false;
    float defaultSectionDuration = 600.0f;
    float defaultLayerDuration = 30.0f;
    bool fullScreen = true;
    bool showClock = true;
    int logBlinkTime = 5;
    float connectionCurvature = 0.2f;
    bool transparencyGrid = false;
    float logoBrightness = 1.0f;
    std::string clusterProjectsPath;
    std::string clusterCastAddress = "233.86.79.82";
    int clusterCastPort = 24442;
    std::string syncCastAddress = kDefaultVorsyncGroup;
    int syncCastPort = kDefaultVorsyncPort;
    bool clusterOnStartup = false;
    bool clusterCombine = true;
    bool clusterCollapseGui = false;
};

struct ShellPreferencePointers
{
    bool* checkUpdates;
    bool* blankProject;
    bool* useHmsf;
    bool* snapToFrame;
    int* snapping;
    bool* defaultMarkerAsCue;
    float* defaultSectionDuration;
    float* defaultLayerDuration;
    bool* fullScreen;
    bool* showClock;
    int* logBlinkTime;
    float* connectionCurvature;
    bool* transparencyGrid;
    float* logoBrightness;
    std::string* clusterProjectsPath;
    std::string* clusterCastAddress;
    int* clusterCastPort;
    std::string* syncCastAddress;
    int* syncCastPort;
    bool* clusterOnStartup;
    bool* clusterCombine;
    bool* clusterCollapseGui;

    // Every pointer at the given record's member.
    void PointAt(ShellPreferenceValues& record);
};

// One network interface as the Vornet tab lists it.
struct PreferencesNetworkInterface
{
    std::string address;
    std::string description;
};

// What the window needs of the subsystems above it. Each unset hook is a seam: the row still
// stores its preference, and the effect waits for its owner.
struct PreferencesWindowLinks
{
    // Never null: the window's own record until the shell binds its own.
    ShellPreferencePointers values;

    // The project settings' render-node pixel epsilon; null without a project.
    std::function<VXCallbackProperty<float>*()> pixelEpsilon;
    // "Empty cache": the project manager's ClearCache (it logs what it did).
    std::function<bool()> clearCache;
    // Writes a template's descriptive members back into its file; true when written.
    std::function<bool(const LayerTemplateInfo&)> writeTemplate;
    // The UI scale the running program uses (the edited DPI scale starts there).
    std::function<float()> uiScaleInUse;
    // The front-panel display's logo brightness (0..1), when a display is connected.
    std::function<void(float)> setLogoBrightness;
    // "Show transparency grid" reaches the texture thumbnails.
    std::function<void(bool)> setTransparencyGrid;

    // Cluster (Vornet / Vorsync) controller operations.
    std::function<bool()> clusterEnabled;
    // Stops the cluster and leaves it enabled, so it runs on with the new group and port.
    std::function<void()> restartCluster;
    std::function<void()> reopenSyncPorts;
    std::function<bool()> syncSessionRunning;
    std::function<void()> stopSyncSession;
    // kind 0 data, 1 sync. True when the cluster took the interface; it refuses one that is
    // not among its adapters or has no IPv4 address, and then nothing changed.
    std::function<bool(const std::string& address, int kind)> selectNetworkInterface;
    std::function<void()> requestDeviceRefresh;
    // The machine's current data and sync addresses.
    std::function<std::string()> localDataAddress;
    std::function<std::string()> localSyncAddress;
    // The NIC family of the device-source list; its last entry is the loopback entry.
    std::function<std::vector<PreferencesNetworkInterface>()> networkInterfaces;
    // The folder dialog of the projects path goes to the cluster controller, which stores it.
    std::function<void(const std::vector<std::filesystem::path>&)> clusterProjectsFolderChosen;
    // "Select UE version": the Project settings window on its UE tab.
    std::function<void()> openProjectSettingsUeTab;

    PreferencesWindowLinks();
};
PreferencesWindowLinks& GetPreferencesWindowLinks();
// The window's own record, the one the links point at until the shell binds its own.
ShellPreferenceValues& PreferencesWindowOwnValues();

// The window's contents between its begin and end: tab column and the selected tab.
void DrawPreferencesWindowBody();
// Stores what was typed into a field that hashes its text once it is left; the window's step
// calls it every frame, so a field the window closed over is not lost.
void CommitPreferencesWindowEdits();

// The settings windows' content regions (Preferences, Project settings) draw their fields
// this wide: Dear ImGui's two thirds of the region, at most 40 lines of text high. Each label
// stands at its field's right end, so across a wide main window an uncapped field would put
// it thousands of pixels from the value. Pushed as the item width; pop it after the content.
void PushSettingsFieldWidth();

// The tabs, drawn inside the content region.
void DrawPreferencesGeneralTab();
void DrawPreferencesUiTab();
void DrawPreferencesVornetTab();
void DrawPreferencesUeTab();
void DrawPreferencesFilesTab();

// The warning the Vorsync panel shows while its group is not a multicast address
// (224.0.0.0/4); empty when the group is one. Nothing is sent to such a group.
std::string VorsyncGroupWarning(const std::string& group);

// The Files tab's edit state, kept for the whole run.
struct TemplatesEditState
{
    std::filesystem::path selectedPath;
    bool stock = false;
    std::string category;
    std::string keywords;
    int shortcut = -1;
    char name[64] = {};
    // The name check's last result: empty when the name may be used.
    std::string nameError;
};
struct WorkspacesEditState
{
    std::filesystem::path selectedPath;
    std::string nameError;
};
TemplatesEditState& GetTemplatesEditState();
WorkspacesEditState& GetWorkspacesEditState();

// The template operations of the Files tab, on the process-wide template list. The list
// changes only when the file operation succeeded; the new file goes into the user folder.
bool DuplicateSelectedTemplate(const std::string& name);
bool RenameSelectedTemplate(const std::string& name);
// The name check of the two dialogs: the workspace-name rules (not empty, letters, digits,
// blank, "-" and "_"), then no other template of that name. excludeSelected: the selected
// template's own name is allowed (renaming to the same name).
bool ValidateTemplateName(const std::string& name, bool excludeSelected, std::string& message);
