// A video output: a rectangle of pixels rendered every frame from its blocks (output areas cut
// from content sources) and shown in a borderless window of its own on a display of its owner
// machine. It is a persistent object (kind 5) and its own mapping target; it carries its
// content override settings, fade and freeze, the window's place and behaviour, and a delay
// ring that holds its pictures back by a number of frames. Main thread only (OpenGL).
//
//   properties and JSON            WriteJson / ReadJson / OnPropertyChanged
//   framebuffers and delay ring    EnsureFramebuffers / ClearDelayRing / GetDelayedTexture
//   per frame (controller)         ServeWindowRequests, UpdateWindow, RenderContent,
//                                  ReleaseWindow, then DrawWindow in the draw phase
//   window                         CreateWindow / CloseWindow / HandOverWindow
//   menu                           DrawInspector and its actions (Export, Map, Enable ...)
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputWindow.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

class ContentOverride;
class MachineEntry;
class OutputContent;
class ViewportActor;

namespace vxapp
{
class AppWindow;
}

// Property ids of a video output, as undo records and live edits address them.
enum VideoOutputPropertyId : uint32_t
{
    OutputProp_Color = 70,
    OutputProp_Name = 71,
    OutputProp_Owner = 72,
    OutputProp_Override = 75,
    OutputProp_OverrideLine0 = 76,
    OutputProp_OverrideLine1 = 77,
    OutputProp_OverrideLine2 = 78,
    OutputProp_OverrideLine3 = 79,
    OutputProp_OverrideBoxSize = 80,
    OutputProp_OverrideSymbols = 81,
    OutputProp_Resolution = 100,
    OutputProp_Bound = 220,
    OutputProp_VSync = 221,
    OutputProp_Mapped = 222,
    OutputProp_Position = 223,
    OutputProp_TopMost = 224,
    OutputProp_Fade = 225,
    OutputProp_Freeze = 226,
    OutputProp_RenderOverlay = 227,
};

// The settings' stepper offers 0..8 frames of delay; a file or a peer may give more, which is
// used as given. The ring holds one full-size picture per frame, so a guard keeps a damaged
// value from asking for an endless one: two seconds at 60 Hz. A delay cut by the guard and
// every ring made are logged as warnings, with the frames and the size they take.
constexpr int32_t kMaxOutputDelayFrames = 120;
// "LatencyOnPrimary" as outputs use it: 0 for a negative value, at most the guard.
int32_t ClampOutputDelay(int32_t frames);

// "-LogOutputPictures": every output window logs, for each frame it shows, which frame its
// picture was rendered in and the colours of a row of sample pixels read back from it, so that
// what machines showed can be compared afterwards. Off unless the launch options turn it on.
void SetOutputPictureLogging(bool on);
bool OutputPictureLogging();
// The samples of such a line: the centres of this many equal columns of the window's middle
// row, left to right.
constexpr int kLoggedPictureSamples = 16;

// The owner machine of an output: a machine entry, recorded by its data address.
class VXVorexaDeviceProperty : public VXSimpleCallbackProperty<MachineEntry*>
{
public:
    using VXSimpleCallbackProperty<MachineEntry*>::VXSimpleCallbackProperty;
    // {"Prev": address, "Current": address}; no machine is "-1".
    void SerializeChange(JsonWriter& writer, void* change) override;
    // The machine whose data address is the text (none when no entry has it), accepted
    // without callbacks. A record without the member changes nothing and reports failure.
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue& json, bool usePrevious) override;
};

// What outputs share with the output maps controller, which owns one and hands it to every
// output it makes. Hooks left empty give the stated defaults.
// A level held to 0..1 however it arrives (a file, a peer's live edit, an undo record or a set):
// an output's fade, which the composite multiplies every block by, and the output maps' master
// opacity and volume, which scale every output and every layer's audio. A value that is not a
// number leaves the level as it was.
class UnitLevelProperty : public VXProperty<float>
{
public:
    using VXProperty<float>::VXProperty;

    void Set(const float& value, int flags = PropFlag_Edit) override { VXProperty<float>::Set(Held(value), flags); }
    void SetSilently(const float& value) override { VXProperty<float>::SetSilently(Held(value)); }
    void Store(const float& value) override { VXProperty<float>::Store(Held(value)); }
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue& json, bool usePrevious) override;

private:
    float Held(float value) const;
};

struct VideoOutputEnvironment
{
    // The window layer; null: outputs open no windows.
    OutputWindowHost* host = nullptr;

    // ---- state of the controller that outputs read and write ----
    // Output windows open now: counted when a window is created, lowered when it is released.
    int32_t openOutputWindows = 0;
    // Windows handed over by HandOverWindow; the controller closes them at the end of its step.
    std::vector<vxapp::AppWindow*> windowsToClose;
    // Raised by Freeze edits; the controller recounts its frozen outputs and clears it.
    bool recountFrozen = false;
    // The output maps' master opacity (0..1) and "LatencyOnPrimary" (as stored; see
    // ClampOutputDelay).
    float masterOpacity = 1.0f;
    int32_t latencyOnPrimary = 3;
    // The displays the "Map to discovered" menu offers (desktop pixels).
    struct Display
    {
        int left = 0, top = 0, right = 0, bottom = 0;
        int refreshRate = 60;
    };
    std::vector<Display> localDisplays;

    // ---- hooks ----
    // A Vorsync session exists. Default: false.
    std::function<bool()> vorsyncSessionActive;
    // While true, no output window of this machine opens (the requests wait): it is a Primary
    // still listening for another Primary of its cluster, which may show these outputs now.
    // Default: false.
    std::function<bool()> holdWindowOpening;
    // This frame is one of the Vorsync session's (SyncRoleProvider::FrameFromSession).
    // Default: false.
    std::function<bool()> frameFromSession;
    // The project's preview-downsampling setting (a power of two). Default: 0.
    std::function<int()> previewDownsampling;
    // Saves the project (Ctrl+S in an output window). Default: nothing.
    std::function<void()> saveProject;
    std::function<void()> markProjectModified;
    // The "VornetCollapseGUI" preference. Default: false.
    std::function<bool()> collapseGuiOnSecondaries;
    // The main window and the output's window lie on the same display. Default: false.
    std::function<bool(int x, int y, int width, int height)> onMainWindowDisplay;
    // The cluster is enabled. Default: false.
    std::function<bool()> clusterEnabled;
};

class VideoOutput : public VXObject, public ContentSourceCollection
{
public:
    static constexpr glm::ivec2 kDefaultResolution{1920, 1200};

    // Resolution is set silently to the given size; the root block, the override processor
    // and the main framebuffer are made; Color is set silently to a random colour.
    VideoOutput(uint32_t id, VideoOutputEnvironment* environment, glm::ivec2 resolution);
    // Releases the window (closing it unless it was handed over), the override processor,
    // the framebuffers and the ring; the collection removes the blocks, then the root block.
    ~VideoOutput() override;

    // ---- object ----
    void WriteJson(JsonWriter& writer) override;
    void OnPropertyChanged(int propertyId) override;
    const char* GetName() override { return Name.Text(); }
    std::string GetDragLabel() override { return Name.Text(); }
    // Every member optional; values stored without callbacks.
    void ReadJson(const JsonValue& value);

    // ---- framebuffers and the delay ring ----
    void EnsureFramebuffers();
    void ClearDelayRing();
    // The picture readers see: the main framebuffer's with no delay, else the ring's oldest
    // slot, which was rendered exactly D frames before the newest. Empty when that
    // framebuffer does not exist (or has not been rendered since the ring was rebuilt).
    NodeTextureRef GetDelayedTexture();
    // Sets the delay D, cut to 0..kMaxOutputDelayFrames (a cut is logged when it takes
    // effect); a change rebuilds the ring with D + 1 framebuffers at Resolution and restarts
    // the write index. UpdateWindow calls it every frame with the Primary's latency.
    void SetDelayFrames(int32_t frames);
    int32_t DelayFrames() const { return mDelayFrames; }
    size_t RingSize() const { return mRing.size(); }
    uint32_t RingWriteIndex() const { return mRingWrite; }
    const GlFboRef& MainFramebuffer() const { return mMainFbo; }
    // The frame a picture was rendered in: the application's frame number, and whether that
    // frame was one of the Vorsync session's. Frame -1: never rendered.
    struct PictureFrame
    {
        int64_t frame = -1;
        bool fromSession = false;
    };
    // The frame of the picture GetDelayedTexture gives: the ring slot's with a delay, else the
    // last render's (a composite kept as it was is still that frame's picture).
    PictureFrame DelayedPictureFrame() const;
    const std::vector<GlFboRef>& DelayRing() const { return mRing; }
    // The size the main framebuffer is kept at (Resolution, or reduced by the preview
    // downsampling while not Mapped).
    glm::ivec2 WantedFramebufferSize() const;

    // ---- per frame (the output maps controller calls these in this order) ----
    // The requests the application's housekeeping serves: override reset, close window,
    // open window (only in request state 0), top-most changed.
    void ServeWindowRequests();
    void UpdateWindow();
    void RenderContent();
    // False when the composite was kept as it was or handed on (nothing drawn).
    bool RenderBlocks();
    // The one picture the composite would only copy (a single opaque block of the output's
    // size and format, in place, unturned, unflipped, at full opacity and fade, no delay and
    // no overlay), which readers may be given instead; else null.
    NodeTextureRef PlainCopyPicture(const GlFbo& target) const;
    // Sets every pixel's alpha to 1, leaving the colour, and marks the target opaque.
    static void MakeAlphaOpaque(const GlFbo& target);
    // The picture readers are given in place of the main framebuffer's; null while the
    // output shows its own.
    const NodeTextureRef& HandedPicture() const { return mHanded; }
    // Carries out the window request state; false when it is 0.
    bool ReleaseWindow();
    // Draw phase, with the window's context current.
    void DrawWindow();
    // The information overlay into the target.
    void BuildInfoText(const GlFboRef& target);
    // The overlay's text entries (one, or two with the cluster on).
    std::vector<std::string> InfoTextEntries() const;

    // ---- the window ----
    void CreateWindow();
    void ConnectWindowSignals();
    // Sets the request state to 1 (destroy) or 2 (release only) when there is a window.
    void CloseWindow(bool destroy);
    // Closes the window for good and clears Bound, as part of the edit being recorded if there
    // is one, else silently; the frame count starts again.
    void CloseAndUnbind();
    // Disconnects, titles the window "closing window", hands it to the controller (state 3).
    void HandOverWindow();
    bool HasWindow() const { return mWindow != nullptr; }
    vxapp::AppWindow* GetWindow() const { return mWindow; }
    void OnFocusEvent(bool gained);
    // The user closed the window: one undo transaction that releases it and clears Bound.
    void OnWindowClose();

    // ---- menu and its actions ----
    void DrawInspector();
    // An edit of the menu whose field is no longer being edited (the menu closed while a name
    // or a number was typed, or a colour was changed) is committed as one undo step. Run by the
    // output's per-frame step and by the menu itself.
    void CommitLeftFieldEdit();
    // Owner none and Mapped false (undoable while recording), project modified.
    void Unmap();
    // Each input area becomes a block on this output (consumed); blocks relabelled A, B ...
    void AddBlocks(std::vector<InputContentArea*>& inputAreas, glm::vec2 position, bool place);
    // "Export": the delayed picture as a PNG in the project's "Exports" folder under the
    // output's name made safe for a file name. False (logged) without a picture or project.
    bool ExportPicture(std::filesystem::path* written = nullptr);
    // The output's name reduced to one safe file-name component ("output" when nothing is
    // left of it).
    std::string ExportFileName() const;
    // "Map" / "+Enable" on a display: disables and unmaps first, then owner, Position and
    // Mapped (and Bound with the open request for enable), in one undo transaction.
    void MapToDisplay(MachineEntry* machine, glm::ivec2 topLeft, bool enable);
    // "Disable" (and unmap), "Enable" as the menu does them.
    void Disable(bool unmap);
    void Enable();
    // A node program's switch, carried out by the frame's window step: on only for an output
    // placed on a display that is neither on nor asked to open already (as the menu offers
    // "Enable" only once it is placed), off only for one that is on.
    void RequestSwitch(bool on);

    // ---- properties, in the order the property list holds them ----
    VXVorexaDeviceProperty Owner;               // 72 ("HostAddr" on write)
    // The machine address the project file gave, also when no machine of the project has it:
    // such an output was mapped to a machine that is away, not never mapped.
    std::string readHostAddress;
    VXProperty<glm::ivec2> Resolution;          // 100 (last two of "PosSize")
    VXProperty<glm::vec3> Color;                // 70
    VXSizedStringProperty<128> Name;            // 71
    VXProperty<int32_t> Override;               // 75
    VXProperty<int32_t> OverrideLine0;          // 76
    VXProperty<int32_t> OverrideLine1;          // 77
    VXProperty<int32_t> OverrideBoxSize;        // 80
    VXProperty<glm::vec3> OverrideLine2;        // 78
    VXProperty<glm::vec3> OverrideLine3;        // 79
    VXProperty<bool> OverrideSymbols;           // 81
    VXProperty<bool> Bound;                     // 220
    VXProperty<bool> VSync;                     // 221 "vSync"
    VXProperty<bool> Mapped;                    // 222
    VXProperty<glm::ivec2> Position;            // 223 (first two of "PosSize")
    VXProperty<bool> TopMost;                   // 224
    UnitLevelProperty Fade;                     // 225
    VXProperty<bool> Freeze;                    // 226
    VXProperty<bool> RenderOverlay;             // 227

    // ---- other state ----
    VideoOutputEnvironment* Environment = nullptr;
    // The block covering the whole output; owned (its id is saved as "Blocks.Root").
    OutputContent* RootBlock = nullptr;
    std::shared_ptr<ContentOverride> OverrideFrame;
    bool DeleteRequested = false;
    bool DeleteWithoutUndo = false;

    // The window record.
    int32_t RequestState = OutputWindowRequest_None;
    CustomOutputWindowEventHandler EventHandler;
    bool RequestOpenWindow = false;
    bool RequestCloseWindow = false;
    bool RequestTopMostChanged = false;
    bool RequestOverrideReset = false;
    bool RequestBringToFront = false;
    bool RequestResize = false;
    bool RequestMove = false;
    bool FirstBringToFrontArmed = false;
    double WindowCreatedAt = 0.0;    // host seconds
    double VSyncCheckStartedAt = 0.0;
    // Set by the window's vertical-sync signal: the next draw reads the swap interval back.
    bool VSyncReadBackDue = false;
    bool VSyncApplied = true;
    int32_t VSyncState = -1;
    int32_t FocusState = -1;
    // The window's number: the index the application's draw receives for it (the main window
    // is 0); -1 before the first window.
    int32_t WindowNumber = -1;
    int32_t DisplayRefreshRate = -1;
    uint64_t FramesDrawn = 0;
    // Frames the window has shown since the output was made; never goes back, so a waiting
    // calibration can tell that a picture it drew has been presented.
    uint64_t PresentedFrames() const { return mPresentedFrames; }
    // Counted by DrawWindow once the window holds the new picture.
    void NotePresentedFrame() { ++mPresentedFrames; }

private:
    // A frozen output's picture, and the frame it was rendered in, carried over into a ring
    // made again (or into the main framebuffer when the delay ends): nothing renders while the
    // freeze lasts, so without it the output would show nothing, or an older picture.
    struct CarriedPicture
    {
        NodeTextureRef picture;
        PictureFrame frame;
    };
    CarriedPicture FrozenPicture();
    // Draws a carried picture into the target, which shows it from then on; false without one.
    bool CarryInto(const CarriedPicture& carried, const GlFboRef& target);
    void RebuildDelayRing(const CarriedPicture& carried);
    // Draws the picture over the whole target, unblended.
    static void DrawPictureInto(const NodeTexture& picture, const GlFbo& target);
    // The target of this frame's render: the main framebuffer, or the ring's write slot.
    GlFboRef RenderTarget() const;
    void AdvanceRing();
    void DisconnectWindowSignals();
    void SetBoundRecorded(bool value);
    PictureFrame CurrentPictureFrame() const;
    // The line of OutputPictureLogging for a frame the window showed; drawn: the window was
    // drawn this frame, so its pixels are read back (a kept picture keeps the last reading).
    void LogShownPicture(const NodeTextureRef& picture, bool drawn);

    vxapp::AppWindow* mWindow = nullptr;
    uint64_t mPresentedFrames = 0;
    // What the output window shows since its last draw: the same picture again is kept
    // unswapped instead of drawn.
    struct ShownPicture
    {
        const void* window = nullptr;
        unsigned texture = 0;
        uint64_t generation = 0;
        int width = 0, height = 0, windowWidth = 0, windowHeight = 0;
        bool operator==(const ShownPicture&) const = default;
    };
    ShownPicture mShown;
    bool mWindowCounted = false;
    std::vector<boost::signals2::scoped_connection> mConnections;
    GlFboRef mMainFbo;
    // The last size the GPU refused: not asked again (nor logged again) until the size changes.
    glm::ivec2 mRefusedSize{0, 0};
    std::vector<GlFboRef> mRing;
    // Ring slots rendered since the ring was rebuilt (a slot not yet rendered is not shown).
    std::vector<bool> mRingFilled;
    std::vector<PictureFrame> mRingFrames;
    PictureFrame mMainFrame;
    // The sample colours last read back from the window, as logged ("rrggbb" each).
    std::string mShownSamples;
    int32_t mDelayFrames = 0;
    uint32_t mRingWrite = 0;
    // Everything the last composite of the blocks was made from (pictures with their content
    // generations, places, turns, flips and opacities, and the target's own generation after
    // it). Equal inputs into an untouched target give the same picture, which is kept.
    std::vector<double> mLastComposite;
    // Set by a composite that would only have copied its one picture (PlainCopyPicture).
    NodeTextureRef mHanded;
    // Draws the handed picture into the main framebuffer and shows that from then on.
    void KeepHandedPicture();
    // The menu's field whose edit waits for its commit, and how it is committed; 0 and none
    // otherwise.
    unsigned mEditedField = 0;
    std::function<void()> mCommitEditedField;
    // After a widget of the menu that commits when its edit ends: while it is being changed it
    // is remembered with its commit, and forgotten once its own end of edit committed it.
    void WatchFieldEdit(std::function<void()> commit);
};

// ---- makers ----
// CreateObject<VideoOutput>: requested id when free, else the pending id.
VideoOutput* CreateVideoOutput(uint32_t requestedId, VideoOutputEnvironment* environment, glm::ivec2 resolution);
// The root block's maker: a fresh id (the pending id while a load or paste runs).
OutputContent* CreateOutputContent(VideoOutput* output);
// From an entry of "Video.Output" or the area clipboard: the id by the readers' rule, the
// root block from "Blocks.Root", then ReadJson. Null when the entry has no valid reference.
VideoOutput* CreateVideoOutputFromJson(const JsonValue& json, VideoOutputEnvironment* environment);

// The output behind an object pointer (null for anything else).
VideoOutput* AsVideoOutput(VXObject* object);
