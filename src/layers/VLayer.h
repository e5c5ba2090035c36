// A layer: a block on a lane of a timeline that owns a node program. It is at the same time a
// placed element of its timeline (start, duration, lane) and the node window of its program.
// Every frame its timeline takes it through UpdateTime, UpdateTargetState and Tick, which work
// out its local time and crossfade, whether it should be active, and move its run state,
// firing the program's event nodes and evaluating its graph.
#pragma once

#include "core/object/TimelineTypes.h"
#include "core/object/VMovableElement.h"
#include "core/object/VXTimelineElement.h"
#include "core/object/VXProperty.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "graph/GraphLinks.h"
#include "catalogue/VLayerWindow.h"
#include "layers/LayerTimeline.h"
#include "layers/RunOnAssignment.h"
#include "catalogue/LayerVariableOwner.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

class VVariable;

inline constexpr int kLayerFadeInPropertyId = 52;
inline constexpr int kLayerFadeOutPropertyId = 53;
inline constexpr int kLayerWorkOnPropertyId = 128;
inline constexpr int kLayerAutoWorkModePropertyId = 83;
inline constexpr int kLayerPanWithLayerPropertyId = 39;

enum LayerRunState : int32_t
{
    LayerRun_Inactive = 0,
    LayerRun_Starting = 1,
    LayerRun_Active = 2,
    LayerRun_Ending = 3,
};

// The node window part of a layer names itself after the editor it is.
class VLayerEditorWindow : public VLayerWindow
{
public:
    const char* GetName() override { return "Layouts editor"; }
};

// The highest lane index a layer may take, from a file or from outside.
constexpr int kLayerLaneLimit = 10000;

class VLayer : public VXTimelineElement, public VLayerEditorWindow, public LayerState, public LayerVariableOwner
{
public:
    VLayer(uint32_t id, LayerTimeline* timeline, float start, float duration, float lane);
    ~VLayer() override;

    // ---- object ------------------------------------------------------------------------
    // The layer's members, then "Setup", into an open object.
    void WriteJson(JsonWriter& writer) override;
    // Reads a record into a newly made layer.
    void ReadJson(const JsonValue& value);
    void OnPropertyChanged(int propertyId) override;
    // The properties panel, drawn into the current ImGui window.
    void DrawProperties() override;

    // ---- LayerState ----------------------------------------------------------------------
    bool IsActive() const override;
    // The editor draws the play cursor: the layer runs and its local time lies on it.
    bool HasPlayCursor() const;
    // The picture of the layer's first node that hands one out this frame (its render texture
    // preview); null when none does.
    NodeTextureRef GetPreviewTexture() const;
    // The picture of the program's first "Render texture" node when that node ran this frame;
    // otherwise out is emptied. Returns whether out holds a picture.
    bool GetRenderTexture(NodeTextureRef& out) const;
    bool IsPlaying() const override;
    std::string LayerName() const override { return Name.Text(); }
    float LayerFade() const override { return GetLevel(true); }
    float TimelineFadeFactor() const override;
    float MasterFadeValue() const override { return MasterFade.current; }
    bool IsMuted() const override { return Muted.current; }
    bool IsLaneMuted() const override;
    bool InCrossFade() const override { return GetCrossfadeDirection() != 0; }
    float CrossFadeFactor() const override { return GetCrossfadeOpacity(); }
    VXObject* TimelineObject() const override { return dynamic_cast<VXObject*>(OwningTimeline()); }

    // ---- the frame -----------------------------------------------------------------------
    void UpdateTime();
    void UpdateTargetState();
    void Tick();

    // ---- levels and crossfades -----------------------------------------------------------
    // MasterFade (fade) or MasterVol with the fade-in and fade-out ramps; 0 when not active.
    float GetLevel(bool fade) const;
    // The volume players apply: the level, the timeline's volume factor and the outputs'
    // master volume.
    float GetEffectiveVolume() const;
    float GetCrossfadeOpacity() const;
    // 1 fading in, -1 fading out, 0 when no crossfade runs.
    int GetCrossfadeDirection() const;

    // ---- DMX -------------------------------------------------------------------------------
    void SetDmxAddress(int universe, int channel);
    // The channels of the layer's variables that take part in DMX.
    unsigned CountDmxChannels() const;

    // ---- variables ---------------------------------------------------------------------------
    // A new layer's list: the built-in groups "General" and "DMX", then "Custom", with their
    // defaults.
    void CreateNewLayerVariables();
    // After a project or clipboard was read: editing limits, then the built-ins take the layer's
    // fields (name and colour come from the variables).
    void AfterVariablesRead();
    void SyncLayerVariables(bool toLayer);
    // The variables of every group whose selection mark is set.
    std::vector<VVariable*> GetSelectedVariables() const;
    // After a layer template was read: "Start" and "Duration" without an appearance show as float.
    void ResetTimeVariableModes();

    // ---- LayerVariableOwner -------------------------------------------------------------------
    VXObject* LayerObject() override { return static_cast<VXTimelineElement*>(this); }
    LayerState* LayerStateOf() override { return this; }
    VLayerWindow* LayerWindow() override { return this; }
    char* LayerNameField(size_t& capacity) override;
    glm::vec4* LayerEditColorField() override { return &EditColor.current; }
    float* LayerStartField() override { return &Position.current.x; }
    float* LayerDurationField() override { return &Size.current.x; }
    bool* LayerDisabledField() override { return &Hidden.current; }
    float* LayerFadeInField() override { return &FadeInTime.current; }
    float* LayerFadeOutField() override { return &FadeOutTime.current; }
    int32_t* LayerDmxUniverseField() override { return &dmxUniverse; }
    int32_t* LayerDmxChannelField() override { return &dmxChannel; }
    bool LayerPansCurves() const override { return PanWithLayer.current; }
    double LayerPlayheadSeconds() const override;
    void RefreshTimelineMarkerTimes() override;

    // ---- run-on machines -------------------------------------------------------------------
    // One layer's share of the redistribution pass: the machines of what its nodes render
    // into, and its machines handed on to the assets its nodes play.
    void CollectRunOnMachines();
    void RebuildRunOnText();
    // False, out untouched, when the text is empty.
    bool GetRunOnText(std::string& out) const override;
    // The "Run on" section of the properties panel; only with the cluster enabled.
    void DrawRunOnSection();
    void DrawRunOnChoice() override { DrawRunOnSection(); }
    // Called for every object about to be removed; a machine entry is taken out of WorkOn.
    void OnObjectRemoved(const RemovalPayload& payload);
    // Whether the layer runs on this machine, for the settings it has now.
    bool ComputeRunsHere() const;

    // ---- properties ----------------------------------------------------------------------
    // Position (43): x start in seconds, y lane; Size (44): x duration; Hidden (46) is the
    // layer's Disabled flag; Locked (48).
    float Start() const { return Position.current.x; }
    float Duration() const { return Size.current.x; }
    // The lane index the place's float names. A place from outside (a peer's live edit, an
    // undo record, a node's value) may hold any float: below lane 0 or not a number reads as
    // lane 0, beyond the last lane a layer may take as that lane, so the index is always an int
    // the float fits, as the file reader brings a stored lane into range.
    int Lane() const
    {
        const float lane = Position.current.y;
        if (!(lane > 0.0f)) return 0;
        return lane < static_cast<float>(kLayerLaneLimit) ? static_cast<int>(lane) : kLayerLaneLimit;
    }
    bool Disabled() const { return Hidden.current; }
    LayerTimeline* OwningTimeline() const { return Timeline.current; }

    VXProperty<float> FadeInTime;      // 52
    VXProperty<float> FadeOutTime;     // 53
    VXSimpleCollectionProperty<std::string> WorkOn;  // 128: machines' data addresses
    VXProperty<int32_t> AutoWorkMode;  // 83, AutoWorkMode_Automatic / _Manual
    VXProperty<bool> UseTLFades;       // 301
    VXProperty<float> MasterVol;       // 300
    VXProperty<float> MasterFade;      // 299
    VXProperty<glm::vec4> EditColor;   // 70
    VXProperty<int32_t> CFadeMode;     // 13, LayerCrossfadeMode
    VXProperty<float> CrossingFade;    // 15
    VXObjectRefProperty<LayerTimeline> Timeline;  // 180
    VXProperty<bool> PanWithLayer;     // 39, "Curves.PanWithLayer"
    VXProperty<bool> Muted;            // 56

    // ---- per-frame state -------------------------------------------------------------------
    int32_t runState = LayerRun_Inactive;
    int32_t targetState = LayerRun_Inactive;
    float previousPlayhead = 0.0f;
    FadeTimer crossfade;
    float crossfadeStartPlayhead = 0.0f;
    bool previousPlayheadKnown = false;
    std::string runOnText;
    double localTime = 0.0;
    double quantisedLocalTime = 0.0;
    timecodeHMSF localTimecode;
    bool editorHover = false;
    bool runsHere = true;
    // Raised on the first and the last step of a crossfade; the timeline reads and clears it
    // and then re-sorts its layers.
    bool orderChanged = false;
    int32_t dmxUniverse = -1;
    int32_t dmxChannel = -1;
    // The timeline editor's drag state of the layer; clearing the timeline's selection
    // clears them. laneOffset: lanes from the lane the selection is dragged by.
    bool dragging = false;
    bool resizing = false;
    bool followsResize = false;
    bool moving = false;
    int32_t laneOffset = 0;
    std::vector<std::string> automaticMachines;
    // The machines of the stage objects that show one of this layer's variables (a screen's
    // opacity mask), as the last routing refresh handed them in. The layers' own machine pass
    // starts each automatic list from them, so that a layer added, a wire changed or a project
    // opened keeps them until the next refresh hands in the new ones.
    std::vector<std::string> objectMachines;
    // Takes machines of a stage object that shows one of the layer's variables: they join both
    // lists, and the assets its nodes play learn them.
    void TakeObjectMachines(const std::vector<std::string>& machines);

    // The clock of crossfades, in nanoseconds; tests give one of their own.
    std::function<int64_t()> clock = &FadeTimer::NowNanoseconds;
    // After a split: curves that pan with the layer keep their part between the fractions
    // from and to of the span the layer had, stretched over the span it has now (recorded in
    // the open transaction when record). Curves held in timeline seconds need nothing.
    void KeepCurvePart(double from, double to, bool record);

private:
    // The local time and rate the timecode above was last worked out for: a stopped layer
    // asks for the same timecode frame after frame.
    double timecodeSourceTime = std::numeric_limits<double>::quiet_NaN();
    float timecodeSourceRate = 0.0f;

    void StartCrossfadeIfJumped(double t);
    // The curves of the layer's variables into or out of fractions of the layer's span.
    void ConvertCurveTimes();
    void ComputeTimecode();
    void DrawEndTimeField();
    void DrawStateCombo();
    void DrawFadeFields();
};

// Commits a note typed into a layer's panel whose field the panel no longer shows; called
// before any layer's panel is drawn.
void CommitLeftLayerNotes();

// The extra tooltip line of a layer in the timeline editor: its nodes' warnings and errors;
// empty when there are none.
std::string LayerStatusText(const VLayer& layer);

// The redistribution pass over the given layers: every automatic list started again from the
// layer's object machines, each layer's machines collected, then the machines of each
// connection's destination layer handed to its source layer until no list grows, so that a chain
// of layers runs wherever its last one runs.
struct LayerMachineLink
{
    VLayer* source = nullptr;
    VLayer* destination = nullptr;
};
void RedistributeLayerMachines(const std::vector<VLayer*>& layers, const std::vector<LayerMachineLink>& links);
