// The output maps: the process-wide owner of the video outputs and of the content sources whose
// input areas are placed on them. It holds the show's master opacity and volume with their
// fades, the delay of Primary-bound outputs, the standard output sizes and the local machine's
// display list, runs the per-frame step that renders every content source's areas and every
// output, deletes outputs marked for deletion, follows removed objects, and reads and writes
// the "Video.Output" project section with the undo records of its content sources.
//
// Content sources of canvases belong to their canvas (they are written with it); the list here
// owns the sources of the other content-carrying stage objects, which are written in "Inputs".
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/DisplayInfo.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/outputs/AreaClipboard.h"
#include "stage/outputs/VideoOutput.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <rapidjson/fwd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ContentSource;
class InputContentArea;
class ContentArea;
class JsonWriter;
struct ImDrawList;
struct ImGuiWindow;
class OutputWindowHost;
class ViewportActor;
class VXItemCollection;
class VXObjectCollection;
class MachineEntry;
class VDragDropItem;

using JsonValue = rapidjson::Value;

// Property ids of the controller's settings on the global object.
enum VideoOutputControllerPropertyId : uint32_t
{
    OutputMapsProp_MasterOpacity = 9,
    OutputMapsProp_MasterVolume = 10,
    OutputMapsProp_Dist = 27,
    OutputMapsProp_LatencyOnPrimary = 186,
};

// The largest delay of Primary-bound outputs in frames: the outputs' ring holds no more.
// The most frames the settings' stepper offers; stored values may be larger.
constexpr int32_t kMaxLatencyOnPrimary = 8;

struct StandardResolution
{
    std::string Name;
    float Width = 0.0f;
    float Height = 0.0f;
};
// The nine named output sizes, from "HD" to "8K".
const std::vector<StandardResolution>& StandardResolutions();

// The local machine's displays in the order the window system lists them.
using DisplayList = std::vector<std::unique_ptr<DisplayInfo>>;
DisplayList& GetDisplayList();
// The boxes (x0, y0, x1, y1 in screen pixels) of displays drawn from origin into width pixels,
// all at one scale; none without displays or without width.
std::vector<glm::vec4> PhysicalOutputBoxes(const std::vector<DisplayInfo>& displays, glm::vec2 origin, float width);
// A machine's displays as the physical outputs show them: the window system's for the local
// entry (and for none), the last reported ones for a peer.
std::vector<DisplayInfo> MachineDisplays(const MachineEntry* machine);
// The machine entries whose displays this machine offers: every entry but the Editors whose
// group matches the local entry's (a Primary's match is its machine name, another entry's its
// group name), in list order; peersOnly leaves the local entry out. Empty without a local entry.
std::vector<MachineEntry*> DisplayMachines(bool peersOnly);
// The output maps' content object is disabled: by its own "Disabled" or through its collections
// (a missing object counts as disabled). Its input areas can then be neither picked nor moved.
bool OutputMapObjectDisabled(const ViewportActor* object);
// The content object is drawn on the OBJECTS pane: its own output-maps flag is set and no
// folder up its chain is hidden there.
bool ShownInOutputMap(const ViewportActor* object);
// A peer's display information ({"Displays": [{"Data": [left, top, right, bottom, rate]} ...],
// "GUI": index}) stored on its entry; records that are not five integers are left out. False
// when the value has no "Displays" array (the entry keeps what it had).
bool ReadMachineDisplaysJson(const JsonValue& data, MachineEntry& machine);

// What the controller reads of the parts around it. Each hook left empty gives the stated
// default.
struct VideoOutputControllerHooks
{
    // The window system's monitors; false when they cannot be listed. Default: one display of
    // 1920 x 1080 at 60 Hz at (0, 0).
    std::function<bool(std::vector<DisplayInfo>& out)> enumerateDisplays;
    // Seconds on a steady clock, for the fades. Default: the steady clock.
    std::function<double()> nowSeconds;
    // The run loop's refresh rate. Default: 60.
    std::function<int32_t()> refreshRate;
    // The index in the display list of the display that shows the main window (-1: none).
    // Default: 0, the first display.
    std::function<int32_t()> guiDisplayIndex;
    // One sample of the performance monitor's display-sync graph (1000 in a frame whose
    // refresh rate changed, else 0); it drops samples while its graphs are paused. Default:
    // no graph.
    std::function<void(float)> displaySyncSample;
    // A notification of the project manager's box (level 0 info, 1 warning, 2 error). Default:
    // none.
    std::function<void(int level, const std::string& text)> notify;
};
VideoOutputControllerHooks& GetVideoOutputControllerHooks();

// One undo transaction with an empty name around an edit of the map, committed at the end of
// the scope; joins a transaction that is open already.
class ScopedOutputMapsEdit
{
public:
    ScopedOutputMapsEdit();
    ~ScopedOutputMapsEdit();
    ScopedOutputMapsEdit(const ScopedOutputMapsEdit&) = delete;
    ScopedOutputMapsEdit& operator=(const ScopedOutputMapsEdit&) = delete;

private:
    bool mOpened = false;
};

// A delay measured on the application clock. One that was never started counts every duration
// as elapsed, so a request served "2 s after its start" is served at once when nobody started
// the watch.
struct OutputMapsStopwatch
{
    void Start(double nowSeconds)
    {
        startedAt = nowSeconds;
        started = true;
    }
    double ElapsedMs(double nowSeconds) const;
    double startedAt = 0.0;
    bool started = false;
};

class VideoOutputController
{
public:
    // The window layer is handed to the outputs it creates (null: outputs open no windows);
    // the four settings join the global object's properties when it exists.
    explicit VideoOutputController(OutputWindowHost* host = nullptr);
    // Removes every output and every content source it owns.
    ~VideoOutputController();
    VideoOutputController(const VideoOutputController&) = delete;
    VideoOutputController& operator=(const VideoOutputController&) = delete;

    const char* GetName() const { return "Output maps"; }
    const char* GetTitle() const { return mTitle; }

    // ---- the per-frame step ------------------------------------------------------------------
    void UpdateOutputWindows();
    // The application's frame housekeeping: every output's request flags, then the removal of
    // marked outputs.
    void FrameHousekeeping();
    // The two halves of the housekeeping, in the order the frame runs them with other steps
    // between: the outputs marked for removal go (not while an undo transaction is open), and
    // at the end every output serves its window requests.
    void RemoveMarkedOutputs();
    void ServeOutputWindowRequests();
    // The main window shows a modal dialog (true) or none any more (false). An output window
    // kept above every other window would cover part of it: while the dialog asks, those windows
    // stay above no other, and the main window comes to the front; after, they are put above
    // the others again (their "always on top" setting is not changed).
    void SetMainWindowDialogShown(bool shown);
    bool IsMainWindowDialogShown() const { return MainWindowDialogShown; }

    // ---- displays ------------------------------------------------------------------------------
    // Rebuilds the display list; a failed listing keeps the previous one.
    void EnumerateDisplays();
    // Each output takes the refresh rate of the first display that holds it whole.
    void AssignDisplayRefreshRates();

    // ---- fades, freezing, selection ------------------------------------------------------------
    void FadeUp();
    void FadeDown();
    void VolumeUp();
    void VolumeDown();
    bool IsFadingOpacity() const { return mFadingOpacity; }
    bool IsFadingVolume() const { return mFadingVolume; }
    void SetFreezeAll(bool frozen);
    uint64_t FrozenCount() const { return mFrozenCount; }
    void ClearSelection();
    // The rubber band of a pane (side 0 content, 1 outputs): every shown area with a corner
    // inside the band, edges included, is selected. Without Ctrl or Shift every selection of
    // the editor is cleared first.
    void SelectAreasInRect(glm::vec2 start, glm::vec2 end, int32_t side);
    // A click on a collection row of the objects list; with members its sub-collections and
    // objects join too. Keeps the list's Shift range state.
    void SelectCollectionInObjectsList(VXObjectCollection* collection, bool withMembers, int32_t clickedRow);
    // The "Master fade" drag with its "Fade up" and "Fade down" buttons.
    void DrawMasterFadePanel();
    // "Freeze all" / "Unfreeze all" and one button per output.
    void DrawFreezePanel();
    // Once per frame while the main window draws its tool windows: the open layout windows of
    // the output areas (those of the outputs, then those placed on stage objects), and the
    // notice that a Secondary's keyboard is now disabled.
    void DrawEditorsAndKeyboardNotice();

    // ---- outputs and content sources as a whole ------------------------------------------------
    // A new output (at least 1 x 1) named after the number of outputs, owned by the given
    // machine entry (or none), not listed yet.
    VideoOutput* CreateVideoOutput(int32_t width, int32_t height, MachineEntry* owner);
    // Creates, lists and records one output.
    VideoOutput* AddVideoOutput(int32_t width, int32_t height);
    // Appends the source (false for null) and records its addition while a transaction is open.
    bool AddContentSource(ContentSource* source);
    // A new source for a content-carrying stage object, listed; a canvas's own source is listed
    // as it is. Nothing for an object whose source is listed already, or one that has another.
    // A 3D model made on the stage is no source (modelsToo false); a pasted or duplicated one is,
    // as the model it was copied from was.
    ContentSource* AddContentSourceFor(ViewportActor* object, bool modelsToo = false);
    // The entry leaves the list (it is being destroyed); nothing else is touched.
    void ForgetContentSource(const ContentSource* source);
    void RemoveOutputAreasOfInput(InputContentArea* inputArea);
    // The removal broadcast: machine entries, stage objects and canvases, collections.
    void OnObjectRemoved(const RemovalPayload& removed);
    // A machine entry's outputs close their windows, lose Bound and are unmapped; they stay.
    void OnMachineRemoved(MachineEntry* machine);
    // Every output holding an area of that object, once per such area.
    std::vector<VideoOutput*> FindVideoOutputsShowingSource(ViewportActor* object) const;
    // After a read: with the cluster off, the outputs owned by other machines (or by none while
    // machine entries exist) lose their machine, Bound and Mapped; the links are made again.
    void UnmapOutputsOfOtherMachines();
    // The cluster switch changed: the same unmapping when it is now off; on or off, the
    // workload is worked out again (the timeline manager's countdowns).
    void UnmapRemoteOutputs();
    // A cluster machine replaced: outputs of the new machine that match an old one by
    // position and size take over its areas and Bound; the other old outputs move over.
    void MirrorOutputs(const std::string& oldAddress, const std::string& newAddress);
    void DeleteMarkedOutputs();
    // Back to an empty map: the outputs are removed, the settings take their defaults. The
    // content sources stay; their objects' removal takes them out.
    void Reset();
    // Every output removed at once, without undo records. Their windows are closed, or at
    // shut-down left to the application, which closes every window last (after its
    // screenshots).
    void RemoveAllOutputs(bool closeWindows = true);
    // The shut-down step: the outputs go, their windows stay until the application ends.
    void ShutDown();
    // Every content source the list owns, without undo records (a project reset, whose
    // objects all go).
    void RemoveAllContentSources();
    void RebuildObjectMachineLists();

    // ---- the settings panel --------------------------------------------------------------------
    void DrawSettingsPanel();
    // The objects list of the panel: first the hide or show its menu asked for on the list's
    // selection, then the list (the browser in its output-maps view).
    void DrawObjectsList();
    // ShowInOutputMaps of the selected objects and the selected collections.
    void SetSelectionShownInOutputMaps(bool shown);
    // One machine's displays drawn from origin, width screen pixels wide; nothing without
    // displays or room.
    void DrawPhysicalOutputs(MachineEntry* machine, glm::vec2 origin, ImDrawList* drawList, float width);
    // The ".txt" files of the project's "EDIDs" folder.
    void ScanEdidFolder();
    // A new output of the display's size, mapped onto it, one undo step.
    VideoOutput* CreateAndMapMatchingOutput(MachineEntry* machine, const DisplayInfo& display);
    // A dragged output or input area let go over a display.
    void DropOnDisplay(VDragDropItem& item, MachineEntry* machine, const DisplayInfo& display);

    // ---- EDIDs ---------------------------------------------------------------------------------
    // The EDID folder of the project (empty: none) for the EDID work and its helper.
    void NotifyEdidHelper(const std::string& folder);
    // An "EDID" request received from a peer; false when it could not be read.
    bool HandleEdidRequest(const std::string& request);

    // ---- the area clipboard ---------------------------------------------------------------
    // The window's side of the clipboard: its content sources and its outputs.
    AreaClipboardScope ClipboardScope() const;
    // True when areas were copied; with none selected the clipboard keeps its text.
    bool CopySelectedAreas(bool withInputs, bool withOutputs);
    std::string CopyAreas(const HeldArea& grabbed, const std::vector<HeldArea>& others, glm::vec2 dropPoint,
                          ContentSourceCollection& target);
    void PasteAreas();

    // ---- the panes' area handles ------------------------------------------------------------
    void DrawContentSource(glm::vec2 origin, ImDrawList* drawList, ContentSource& source);
    void HandleContentSourceAreas(glm::vec2 origin, ContentSource& source);
    void HandleInputAreaHandles(glm::vec2 origin, InputContentArea& area, ContentSource& source);
    void HandleDefaultArea(glm::vec2 origin, ContentSource& source);
    void DrawInputAreaOutline(glm::vec2 origin, ImDrawList* drawList, InputContentArea& area, unsigned colour);
    void DrawDefaultAreaDecorations(glm::vec2 origin, ImDrawList* drawList, ContentSource& source);
    void DrawSnapGuides(glm::vec2 origin, ImDrawList* drawList, glm::vec2 drawnSize);
    void HandleOutputTarget(glm::vec2 origin, VideoOutput& output);
    void HandleOutputAreaHandles(glm::vec2 origin, OutputContentArea& area, VideoOutput& output);
    void BeginCrossTargetDrag(OutputContentArea& area);
    void BuildTargetSnapPoints(VideoOutput& output, ContentArea& dragged);
    void BuildSourceSnapPoints(ContentSource& source, ContentArea& dragged);
    void ApplyHandleDrag(glm::vec2 delta, ContentArea& dragged);
    // One undo step for every selected area of the dragged area's owner; resets the snap state.
    void CommitHandleDrag();
    void NudgeSelectedAreas(glm::vec2 offset, bool inputSide);
    void CommitNudgedAreas(bool inputSide);
    bool MarkSelectedAreasForDeletion(bool inputs, bool outputs);
    void DeleteSelectedAreas(bool inputs, bool outputs);
    void HandleRubberBand(ImDrawList* drawList, int32_t side);
    void HandlePaneNavigation(glm::vec2 paneOrigin, glm::vec2 paneSize, float& zoom, glm::vec2& pan);

    // ---- the window body: panes and menus -----------------------------------------------------
    void DrawMain(glm::vec2 topLeft, glm::vec2 available);
    void DrawContentPane(ImDrawList* drawList);
    void DrawOutputsPane(ImDrawList* drawList);
    void DrawOutputBox(glm::vec2 position, ImDrawList* drawList, VideoOutput& output);
    void DrawOutputArea(glm::vec2 position, ImDrawList* drawList, OutputContentArea& area, unsigned colour);
    // The warning bits of an output (1 peer not connected, 2 override, 4 content for another
    // machine, 8 frozen, 16 not always on top).
    int32_t OutputWarnings(VideoOutput& output) const;
    // The four mappings of the output-area menu: 0 pixel perfect, 1 fit, 2 stretch, 3 crop.
    static void MapAreasToTarget(const std::vector<OutputContentArea*>& areas, int32_t mode);
    // A new output of the area's size showing it whole, one undo step.
    VideoOutput* AddOutputForArea(InputContentArea& area);
    // The drop of an input area on an output at a relative point, one undo step.
    OutputContentArea* DropInputArea(InputContentArea& area, VideoOutput& output, glm::vec2 relativePoint);

    // ---- persistence and undo ----------------------------------------------------------------
    void WriteJson(JsonWriter& writer);
    // The section's value (an object).
    void ReadJson(const JsonValue& section);
    void ReadContentSource(const JsonValue& entry);
    // One "IsSource" event or a video output's object "Data". True when an output was created.
    bool ApplyUndoCreate(const JsonValue& event);
    // True when the output or source named was found.
    bool ApplyUndoRemove(const JsonValue& event);

    // ---- members ------------------------------------------------------------------------------
    // What every output shares with the controller: the window layer, the windows handed
    // over, the master opacity and the Primary's delay.
    VideoOutputEnvironment Environment;
    std::vector<VideoOutput*> Outputs;
    std::vector<ContentSource*> ContentSources;
    std::vector<ViewportActor*> SelectedObjects;
    std::vector<VXItemCollection*> SelectedCollections;

    UnitLevelProperty MasterOpacity;
    UnitLevelProperty MasterVolume;
    VXProperty<bool> Dist;
    VXProperty<int32_t> LatencyOnPrimary;

    // The gap between neighbouring boxes and below a row's header, in text line heights; the
    // settings field holds it to this range.
    static constexpr int32_t kMinPadding = 8;
    static constexpr int32_t kMaxPadding = 536870911;
    int32_t Padding = 36;
    glm::vec2 ContentPan{-128.0f, -64.0f};
    glm::vec2 OutputsPan{-128.0f, -64.0f};
    float ContentZoom = 2.0f;
    float OutputsZoom = 2.0f;
    float Split = 0.5f;
    bool ShowLabels = true;
    bool IndicateTopLeft = false;
    int32_t LastRefreshRate = 0;
    bool DeleteRequested = false;
    bool PasteRequested = false;
    bool OpenWindowsAfterLoad = false;
    // With OpenWindowsAfterLoad (a file was read), every enabled ("Bound") output asks for its
    // window and the flag is cleared; the end of the project load runs it, and the frame
    // housekeeping then opens the windows.
    void OpenWindowsAfterProjectLoad();
    bool RecountFrozen = false;
    glm::ivec2 PendingMainWindowPosition{0};
    glm::ivec2 PendingMainWindowSize{0};
    // The keyboard lock of a Secondary's main window: whoever asks sets a request (and may
    // start its stopwatch to have it served 2 s later); the per-frame step serves it.
    bool KeyboardDisableRequest = false;
    bool KeyboardEnableRequest = false;
    OutputMapsStopwatch DisableStopwatch;
    OutputMapsStopwatch EnableStopwatch;
    OutputMapsStopwatch FocusStopwatch;
    bool FocusPending = false;
    bool KeyboardNoticePending = false;
    bool MainWindowDialogShown = false;
    // Where each content source and each output was drawn on its pane this frame (screen
    // pixels of its top-left corner); the panes fill it, the rubber band reads it.
    std::unordered_map<const void*, glm::vec2> DrawnPositions;
    // The area clipboard's duplicate settings (count -1: a plain copy).
    AreaDuplicateSettings Duplicate;
    // A drag of output areas onto another output: the grabbed one and the others moving.
    HeldArea HeldGrab;
    std::vector<HeldArea> HeldMembers;
    // The press that grabbed them: the release's commit of the drag and the move onto another
    // output join into one undo step under it.
    uint64_t HeldGesture = 0;
    // The snapping of the running handle drag.
    std::vector<glm::vec2> SnapPoints;
    ContentSource* SnapSource = nullptr;
    VideoOutput* SnapTarget = nullptr;
    float SnapGuideX = 0.0f;
    float SnapGuideY = 0.0f;
    bool SnapGuideXShown = false;
    bool SnapGuideYShown = false;
    // A Shift-drag on a source's default area that cuts a new input area.
    glm::vec2 CutStart{0.0f};
    glm::vec2 CutCurrent{0.0f};
    InputContentArea* CutArea = nullptr;
    // The subjects and one-frame requests of the area menus.
    std::vector<InputContentArea*> MenuInputAreas;
    std::vector<OutputContentArea*> MenuOutputAreas;
    bool OpenContentAreaMenu = false;
    bool OpenDuplicateDialog = false;
    bool OpenOutputAreaMenu = false;
    bool ContentNudging = false;
    bool OutputsNudging = false;
    glm::ivec2 CustomResolution{1920, 1080};
    // The EDID actions of the physical outputs panel.
    std::vector<std::string> EdidFiles;
    int32_t SelectedEdid = -1;
    std::string EdidExportName;
    // The display and machine the EDID popups act on.
    glm::ivec2 EdidDisplay{0};
    MachineEntry* EdidMachine = nullptr;
    // The pane's rubber band: start and current point, and which side owns it (-1 none).
    glm::vec2 BandStart{0.0f};
    glm::vec2 BandCurrent{0.0f};
    int32_t BandSide = -1;
    // The objects list's Shift range selection.
    int32_t ListAnchorRow = -1;
    int32_t ListEndRow = -1;
    bool ListRangePending = false;
    int32_t ListRowCounter = 0;

private:
    struct Fade
    {
        float from = 1.0f;
        float to = 1.0f;
        double start = 0.0;
        double duration = 0.0;
        float Value(double now) const;
        bool Done(double now) const { return now - start >= duration; }
    };
    void StartFade(Fade& fade, bool& fading, float from, float to);
    double Now() const;
    void DestroySource(ContentSource* source, bool record);
    void RemoveSourcesOf(ViewportActor* object);
    void RecordSourceEvent(int32_t event, ContentSource& source);
    void RemoveOutputNow(VideoOutput* output, bool record);
    void CloseHandedOverWindows();
    void OnCollectionRemoved(VXItemCollection* collection);
    static void RequestRelink();
    // The unmapping both share; the number of outputs unmapped.
    int UnmapOutputsOwnedElsewhere();
    // Steps 1 to 4 of the frame: the main window's pending geometry, the keyboard requests and
    // the bring-to-front that follows a lock.
    void ServeMainWindowRequests();
    void SetKeyboardLock(bool locked);
    // Every output area's layout (and each root block's): its per-frame upkeep, its selection.
    void ApplyLayoutEdits();
    void ClearLayoutSelections();
    void Notify(int level, const std::string& text);
    // The menus of the panes.
    void DrawOutputsMenuItems();
    void DrawInputAreaMenu();
    void DrawDuplicateDialog();
    void DrawOutputAreaMenu();
    // Forgets the gestures, menus and snapping that may name an area or output about to go.
    void ForgetGestures();
    // An undo or a peer may take away an area held in the mouse: the held group lets go of
    // every area no output holds any more, and of the whole group when the grabbed one went.
    // Only the pointers are compared; a removed area is never read.
    void LetGoOfRemovedHeldAreas();

    char mTitle[32] = "OUTPUT MAPS";
    Fade mOpacityFade;
    Fade mVolumeFade;
    bool mFadingOpacity = false;
    bool mFadingVolume = false;
    uint64_t mFrozenCount = 0;
};

// The one controller of the process; null before it is made and after it is gone.
VideoOutputController* GetVideoOutputController();
VideoOutputController* CreateVideoOutputController(OutputWindowHost* host);
void DestroyVideoOutputController();

// The main window to or from full screen on the display under it: borderless over the display
// (or, leaving, framed and maximised there). In a two-screen workspace the window always spans
// two displays' width, borderless, from the next frame. Nothing while the local keyboard is
// disabled, and nothing without the controller's window layer.
void SetMainWindowFullScreen(bool fullScreen);
// The process-wide full-screen state the last call left.
bool IsMainWindowFullScreen();

// A content source's entry as "Inputs" and the undo records hold it.
std::string ContentSourceEntryJson(ContentSource& source);
