// The timeline manager: its groups and timelines, the focus, the frame steps, the blink value,
// the global play state and the editor's view helpers.
#include "timeline/editor/TimelineManager.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "core/util/ViewZoom.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "variables/LayerConnections.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
std::unique_ptr<TimelineManager> gManager;
float gBlinkValue = 0.0f;
int32_t gBlinkCycles = 0;
bool gScrollDuringPlay = true;
bool gPlayheadLock = false;
float gEditorZoom = 10.0f;
float gEditorPan = -150.0f;

// The largest project frame rate the settings take (32767/1).
constexpr float kMaxBlinkFrames = 32767.0f;
constexpr int kSessionJoinNode = 190;
constexpr int kSessionLeaveNode = 191;

void RecordGroupsChange(VXCallbackPropertyBase& property, void* change, int flags)
{
    RecordPropertyChange(property, change, flags);
}

bool IsRunningState(const VXTimeline& timeline)
{
    return timeline.IsRunning();
}

} // namespace

// ---- construction ---------------------------------------------------------------------------

TimelineManager::TimelineManager() : Groups(GlobalObject(), kTimelineGroupsPropertyId, RecordGroupsChange)
{
    if (VXDummyObject* global = GlobalObject())
    {
        global->AddProperty(&Groups);
        mGroupsOnGlobalObject = true;
    }
}

TimelineManager::~TimelineManager()
{
    if (!mGroupsOnGlobalObject) return;
    if (VXDummyObject* global = GlobalObject())
    {
        auto& list = global->Properties;
        list.erase(std::remove(list.begin(), list.end(), &Groups), list.end());
    }
}

TimelineManager* GetTimelineManager() { return gManager.get(); }

TimelineManager* CreateTimelineManager()
{
    if (!gManager) gManager = std::make_unique<TimelineManager>();
    return gManager.get();
}

void DestroyTimelineManager() { gManager.reset(); }

float BlinkValue() { return gBlinkValue; }
int32_t BlinkCycleCount() { return gBlinkCycles; }
bool& TimelineScrollDuringPlay() { return gScrollDuringPlay; }
bool& TimelinePlayheadLock() { return gPlayheadLock; }
float& TimelineEditorZoom() { return gEditorZoom; }
float& TimelineEditorPan() { return gEditorPan; }

// ---- frame steps ----------------------------------------------------------------------------

void TimelineManager::BuildBlinkTable(float fps, int whole)
{
    BlinkTable.clear();
    // One sine period per second: 0 at the first frame, 1 half way, back towards 0.
    for (int i = 0; static_cast<float>(i) < fps; ++i)
    {
        const float degrees = static_cast<float>(i) * (720.0f / (2.0f * fps)) - 90.0f;
        BlinkTable.push_back((std::sin(degrees * 0.017453292f) + 1.0f) * 0.5f);
    }
    BlinkFps = whole;
}

void TimelineManager::StepBlink(int64_t frameNumber)
{
    // The table's length and the index's divisor are the whole rate; a rate below one frame
    // per second still divides by one, and one beyond the largest the settings offer (a damaged
    // file's, a peer's) blinks over that many frames: a value per frame of its second would take
    // gigabytes in the frame step.
    const float fps = std::clamp(GetProjectTimecodeRate(), 1.0f, kMaxBlinkFrames);
    const int whole = static_cast<int>(fps);
    if (whole != BlinkFps) BuildBlinkTable(fps, whole);
    if (BlinkTable.empty()) return;
    const uint64_t index = static_cast<uint64_t>(frameNumber) % static_cast<uint64_t>(whole);
    gBlinkValue = BlinkTable[std::min<size_t>(index, BlinkTable.size() - 1)];
    if (index == 0) ++gBlinkCycles;
}

void TimelineManager::Update()
{
    if (ProjectOpened)
    {
        for (VXTimeline* timeline : AllTimelines()) timeline->ApplyOnOpenBehaviour();
        // The programs of stage objects and output areas are read outside the timelines.
        ResolveStoredReferencesOfAllNodes();
        LogLayersAfterOpen = true;
    }
    ProjectOpened = false;

    StepBlink(ApplicationFrameNumber());

    const auto groupOf = [this](VXTimeline* timeline) { return FindGroupOf(timeline); };
    for (VXTimelineGroup* group : Groups.Items())
    {
        if (!group) continue;
        group->ResolvePendingSources(groupOf);
        group->UpdateTimecode();
        for (VXTimeline* timeline : group->Timelines.Items())
            if (timeline) timeline->Update(*group);
    }
}

void TimelineManager::BeginFrame()
{
    // Stage objects and canvases reset their frame content in the stage's own frame-start step.
    const int32_t sessions = SessionCounter ? SessionCounter() : 0;
    if (sessions == SeenSessionCount) return;
    const bool exists = SessionExists && SessionExists();
    const int wanted = exists ? kSessionJoinNode : kSessionLeaveNode;
    for (VXTimeline* timeline : AllTimelines())
        for (VLayer* layer : timeline->Layers.Items())
        {
            if (!layer) continue;
            for (VLayerNode* node : layer->nodes)
                if (node && node->TypeId() == wanted) node->OnProjectLoaded();
        }
    SeenSessionCount = sessions;
    if (FocusedTimeline) ScrollToTime(static_cast<float>(FocusedTimeline->SnappedPlayhead), FLT_MAX);
}

void TimelineManager::UpdateLayers()
{
    // The global variables step with the variables' own registration; the manager's part is
    // the layers of every timeline.
    for (VXTimelineGroup* group : Groups.Items())
    {
        if (!group) continue;
        group->UpdateGraceFrames();
        for (VXTimeline* timeline : group->Timelines.Items())
            if (timeline) timeline->UpdateLayers(*group);
    }
    // The first layer step after the open is the one a show is judged by (a headless run, the
    // operator's first look): a layer that should be on the picture and is not says why.
    if (LogLayersAfterOpen)
        for (VXTimeline* timeline : AllTimelines()) timeline->LogLayersThatDoNotPlay();
    LogLayersAfterOpen = false;

    // The stage objects' machines come first: the layers' lists are read from those of the
    // canvases they render into.
    // A request for no frames of delay (0) is due at once, not left standing.
    if (ContentRefreshCountdown == 0 || (ContentRefreshCountdown > 0 && --ContentRefreshCountdown == 0))
    {
        // The refresh hands every layer the machines of the objects that show its variables
        // afresh.
        if (contentRefresh)
        {
            for (VXTimeline* timeline : AllTimelines())
                for (VLayer* layer : timeline->Layers.Items())
                    if (layer) layer->objectMachines.clear();
            contentRefresh();
            // The layers' lists (and their assets') still hold what the old lists gave them: the
            // layers' pass runs again at once, on the objects' lists it reads.
            ClearAutoWorkOn();
            RebuildAutoWorkOn();
        }
        ContentRefreshCountdown = -1;
    }
    if (PostLoadCountdown > 0) --PostLoadCountdown;
    if (PostLoadCountdown == 0)
    {
        // The machine lists of layers (and of the assets they play) are rebuilt, and the
        // peers are asked for their data, which now reflects them.
        ClearAutoWorkOn();
        RebuildAutoWorkOn();
        PostLoadCountdown = -1;
        GetClusterLink().RequestDataFromAll();
    }
}

void TimelineManager::FinishFrame()
{
    for (VXTimeline* timeline : AllTimelines()) timeline->FinishFrame();
}

void TimelineManager::UpdatePlaybackStatistics()
{
    // Each timeline keeps the time of its last step; the totals are what the performance
    // views read.
    LastFrameTimeMs = 0.0f;
    RunningTimelines = 0;
    for (VXTimeline* timeline : AllTimelines())
    {
        LastFrameTimeMs += timeline->GetUpdateTime();
        if (timeline->IsRunning()) ++RunningTimelines;
    }
}

void TimelineManager::ResetFrameFlags()
{
    for (VXTimeline* timeline : AllTimelines())
        for (VLayer* layer : timeline->Layers.Items())
        {
            if (!layer) continue;
            for (VLayerNode* node : layer->nodes)
                if (node) node->ResetFrameFlags();
        }
}

// ---- project lifecycle ---------------------------------------------------------------------

void TimelineManager::CreateDefaultContent()
{
    VXTimelineGroup* group = MakeGroup("Group 1");
    VXTimeline* timeline = group->CreateTimeline(std::string());
    if (!timeline->Sections.Empty())
        if (VXSection* first = timeline->Sections.Items().front())
            first->Color.SetSilently(glm::vec3(0.52f, 0.92f, 0.66f));
    group->Timelines.items.push_back(timeline);
    Groups.items.push_back(group);
    FocusTimeline(timeline);
}

void TimelineManager::RelinkAll()
{
    for (VXTimeline* timeline : AllTimelines()) timeline->RelinkLayerVariables();
}

void TimelineManager::StartPlayOnOpen()
{
    for (VXTimeline* timeline : AllTimelines())
    {
        if (!timeline->PlayOnOpen.current) continue;
        timeline->RearmMarkersExcept(nullptr);
        timeline->JumpTo(timeline->PlayOnOpenTime.current);
        timeline->EnterPlayState(PlayheadMode_Play);
    }
    PostLoadCountdown = 2;
}

void TimelineManager::RemoveAllGroups()
{
    FocusedTimeline = nullptr;
    SelectedGroup = nullptr;
    const std::vector<VXTimelineGroup*> groups = Groups.Items();
    Groups.items.clear();
    for (VXTimelineGroup* group : groups)
    {
        if (!group || !IsObjectListed(group)) continue;
        const std::vector<VXTimeline*> timelines = group->Timelines.Items();
        group->Timelines.items.clear();
        for (VXTimeline* timeline : timelines)
            if (timeline && IsObjectListed(timeline))
            {
                RemoveElementsKeptForRedo(*timeline);
                RemoveObject(timeline);
            }
        RemoveObject(group);
    }
    ProjectOpened = false;
    LogLayersAfterOpen = false;
    PostLoadCountdown = -1;
}

void TimelineManager::ClearAutoWorkOn()
{
    for (VXTimeline* timeline : AllTimelines())
        for (VLayer* layer : timeline->Layers.Items())
            if (layer) layer->automaticMachines.clear();
}

void TimelineManager::RebuildAutoWorkOn()
{
    std::vector<VLayer*> layers;
    for (VXTimeline* timeline : AllTimelines())
        for (VLayer* layer : timeline->Layers.Items())
            if (layer) layers.push_back(layer);
    std::vector<LayerMachineLink> links;
    for (const auto& [source, destination] : LayerConnectionLinks())
    {
        auto* from = dynamic_cast<VLayer*>(source);
        auto* to = dynamic_cast<VLayer*>(destination);
        if (from && to) links.push_back({from, to});
    }
    RedistributeLayerMachines(layers, links);
}

std::vector<std::string>& TimelineManager::CollectReferencedFiles(std::vector<std::string>& out,
                                                                  const MachineEntry* machine)
{
    for (VXTimeline* timeline : AllTimelines())
        for (VLayer* layer : timeline->Layers.Items())
        {
            if (!layer) continue;
            if (machine && !MatchesWorkOn(machine->DataAddr(), layer->automaticMachines, layer->WorkOn.Items(),
                                          layer->AutoWorkMode.current, kWorkOnEmptySelectsAllLayer))
                continue;
            for (VLayerNode* node : layer->nodes)
            {
                if (!node) continue;
                for (std::string& file : node->GetReferencedFiles()) out.push_back(std::move(file));
            }
        }
    return out;
}

// ---- groups and timelines -------------------------------------------------------------------

VXTimelineGroup* TimelineManager::FindGroupOf(const VXTimeline* timeline) const
{
    if (!timeline) return nullptr;
    for (VXTimelineGroup* group : Groups.Items())
    {
        if (!group) continue;
        const auto& list = group->Timelines.Items();
        if (std::find(list.begin(), list.end(), timeline) != list.end()) return group;
    }
    return nullptr;
}

std::vector<VXTimeline*> TimelineManager::AllTimelines() const
{
    std::vector<VXTimeline*> out;
    for (VXTimelineGroup* group : Groups.Items())
    {
        if (!group) continue;
        for (VXTimeline* timeline : group->Timelines.Items())
            if (timeline) out.push_back(timeline);
    }
    return out;
}

void TimelineManager::FocusTimeline(VXTimeline* timeline)
{
    FocusedTimeline = timeline;
    if (!timeline) return;
    // Every other selection of the program gives way to the focused timeline.
    ClearSelections(SelectionSet_Objects | SelectionSet_Assets | SelectionSet_OutputMaps | SelectionSet_CanvasMaps |
                    SelectionSet_GlobalVariables);
    for (VXTimeline* each : AllTimelines()) each->ClearSelection();
    SelectedGroup = nullptr;
}

VXTimelineGroup* TimelineManager::MakeGroup(const std::string& name)
{
    VXTimelineGroup* group = CreateObjectWithNewId<VXTimelineGroup>();
    // A typed name stands as given; it is never a format.
    if (name.empty()) group->Name.SetFormatted("Group %d", static_cast<int>(Groups.Size() + 1));
    else group->Name.SetText(name);
    return group;
}

VXTimelineGroup* TimelineManager::CreateGroup()
{
    UndoController* undo = GetUndoController();
    VXTimelineGroup* group = MakeGroup(std::string());
    if (undo) undo->RecordObjectCreated(*group);
    Groups.PushBack(group);
    VXTimeline* timeline = group->CreateTimeline(std::string());
    if (undo) undo->RecordObjectCreated(*timeline);
    group->Timelines.PushBack(timeline);
    LogMessage("Timeline", LogLevel_Info, "Timeline \"%s\" created.", timeline->Name.Text());
    return group;
}

void TimelineManager::RemoveGroup(VXTimelineGroup* group)
{
    if (!group) return;
    auto position = std::find(Groups.items.begin(), Groups.items.end(), group);
    if (position == Groups.items.end()) return;
    if (SelectedGroup == group) SelectedGroup = nullptr;
    bool focusLost = false;
    const std::vector<VXTimeline*> timelines = group->Timelines.Items();
    if (FocusedTimeline && std::find(timelines.begin(), timelines.end(), FocusedTimeline) != timelines.end())
    {
        FocusedTimeline = nullptr;
        focusLost = true;
    }
    UndoController* undo = GetUndoController();
    group->Timelines.Clear();
    for (VXTimeline* timeline : timelines)
    {
        if (!timeline) continue;
        // What the timeline holds goes with it: every holder of a reference hears of it first.
        timeline->AnnounceContentRemoval();
        NotifyObjectRemoved(RemovalPayload(timeline));
        if (undo) undo->RecordObjectRemoved(*timeline);
        RemoveElementsKeptForRedo(*timeline);
        RemoveObject(timeline);
    }
    NotifyObjectRemoved(RemovalPayload(group));
    position = std::find(Groups.items.begin(), Groups.items.end(), group);
    if (position != Groups.items.end()) Groups.Erase(static_cast<size_t>(position - Groups.items.begin()));
    if (undo) undo->RecordObjectRemoved(*group);
    RemoveObject(group);
    if (focusLost)
    {
        LogMessage("Timeline", LogLevel_Info, "Selecting new focused timeline");
        VXTimeline* next = nullptr;
        for (VXTimelineGroup* each : Groups.Items())
            if (each && !each->Timelines.Empty())
            {
                next = each->Timelines.Items().front();
                break;
            }
        if (next) FocusTimeline(next);
    }
}

void TimelineManager::RemoveTimeline(VXTimeline* timeline)
{
    VXTimelineGroup* group = FindGroupOf(timeline);
    // A group keeps at least one timeline.
    if (!group || group->Timelines.Size() <= 1) return;
    timeline->AnnounceContentRemoval();
    NotifyObjectRemoved(RemovalPayload(timeline));
    auto& list = group->Timelines.items;
    auto position = std::find(list.begin(), list.end(), timeline);
    if (position != list.end())
    {
        group->Timelines.BeginBatch();
        group->Timelines.Erase(static_cast<size_t>(position - list.begin()));
        group->Timelines.FlushChanges();
    }
    if (UndoController* undo = GetUndoController()) undo->RecordObjectRemoved(*timeline);
    LogMessage("Timeline", LogLevel_Info, "Timeline \"%s\" removed.", timeline->Name.Text());
    if (FocusedTimeline == timeline) FocusedTimeline = nullptr;
    RemoveElementsKeptForRedo(*timeline);
    RemoveObject(timeline);
    FocusTimeline(group->Timelines.Empty() ? nullptr : group->Timelines.Items().front());
}

// ---- play state -----------------------------------------------------------------------------

int TimelineManager::UpdateGlobalPlayState()
{
    int running = 0;
    int paused = 0;
    for (VXTimeline* timeline : AllTimelines())
    {
        if (IsRunningState(*timeline)) ++running;
        else if (timeline->PlayState == PlayheadMode_Pause) ++paused;
    }
    mGlobalPlayState = running > 0 ? 1 : paused > 0 ? 2 : 0;
    if (FrontPanelDisplay* display = GetFrontPanelDisplay()) display->SetPlayIndicator(mGlobalPlayState);
    return mGlobalPlayState;
}

int UpdateGlobalPlayState()
{
    TimelineManager* manager = GetTimelineManager();
    return manager ? manager->UpdateGlobalPlayState() : 0;
}

void StopGroupSiblings(VXTimeline* timeline)
{
    TimelineManager* manager = GetTimelineManager();
    VXTimelineGroup* group = manager ? manager->FindGroupOf(timeline) : nullptr;
    if (!group || !group->PlayOne.current) return;
    for (VXTimeline* other : group->Timelines.Items())
        if (other && other != timeline) other->Stop(false, false);
}

bool IsTimelineDrivenExternally(VXTimeline* timeline)
{
    return timeline && timeline->IsRunning() && gPlayheadLock && timeline->IsChasingTimecode();
}

// ---- view helpers ---------------------------------------------------------------------------

std::pair<float, float> TimelineManager::GetViewPan() const
{
    if (!FocusedTimeline || !FocusedTimeline->View) return {0.0f, 0.0f};
    return {FocusedTimeline->View->pan.x, FocusedTimeline->View->pan.y};
}

float TimelineManager::GetZoomStep(TimelineZoomStep& out) const
{
    const float level = FocusedTimeline && FocusedTimeline->View ? FocusedTimeline->View->zoom : 10.0f;
    return GetTimelineZoomStep(level, out);
}

bool TimelineManager::NudgeOrScroll(float steps, bool scrollMode, bool logged)
{
    VXTimeline* timeline = FocusedTimeline;
    if (!timeline) return false;
    if (scrollMode)
    {
        if (!IsShiftDown || !timeline->View) return false;
        timeline->View->pan.x += steps * ScrollStep;
        return true;
    }
    if (IsAltDown) return false;
    const float fps = std::max(1.0f, GetProjectTimecodeRate());
    double t = timeline->SnappedPlayhead;
    if (IsControlDown) t += steps * (IsShiftDown ? 30.0 : 5.0);
    else t += steps / fps;
    t = std::max(0.0, t);
    t = std::floor(fps * t + 0.5) / fps;
    timeline->RearmMarkersExcept(nullptr);
    // The playhead is held in double: a float here would lose a frame far into a long timeline.
    timeline->JumpTo(t, logged);
    if (IsControlDown) ScrollToTime(static_cast<float>(t), FLT_MAX);
    return true;
}

bool TimelineManager::ScrollToTime(float from, float to)
{
    VXTimeline* timeline = FocusedTimeline;
    if (!timeline || !timeline->View) return true;
    TimelineViewState& view = *timeline->View;
    TimelineZoomStep step;
    if (to == FLT_MAX)
    {
        const float pps = GetTimelineZoomStep(view.zoom, step);
        view.pan.x = pps * static_cast<float>(timeline->Playhead) - (VisibleWidth - 1.0f) / 2.0f;
        return true;
    }
    const float range = std::max(0.0f, to - from);
    int kept = 0;
    for (int level = 0; level <= 24 && VisibleWidth > 1.0f; ++level)
    {
        if (GetTimelineZoomStep(static_cast<float>(level), step) * range < VisibleWidth) kept = level;
        else break;
    }
    view.zoom = static_cast<float>(kept);
    // The range's width at the kept level, also when even the widest level cannot hold it (a
    // timeline of more than five hours): its middle is still the view's middle.
    const float pps = GetTimelineZoomStep(static_cast<float>(kept), step);
    view.pan.x = pps * from - (VisibleWidth - pps * range) / 2.0f;
    return true;
}

bool TimelineManager::DrawScrollOption()
{
    const bool toggled = ImGui::Checkbox("Scroll timeline window during play", &gScrollDuringPlay);
    DelayedTooltip(nullptr, "If checked, the window will scroll as the playhead moves along.", false);
    // The operator's choice, kept for the next start (a project's own flag still wins on load).
    if (toggled && !SetPreferenceBool("VisiblePlayhead", gScrollDuringPlay))
        LogMessage("Timeline", LogLevel_Error, "Could not save the preference \"VisiblePlayhead\"");
    return toggled;
}

std::pair<bool, int> TimelineManager::LaneAtY(float y, const std::vector<TimelineLaneRow>& lanes)
{
    for (int i = static_cast<int>(lanes.size()) - 1; i >= 0; --i)
        if (y >= lanes[i].top && y < lanes[i].top + lanes[i].height) return {true, i};
    // Off the rows: the empty space under the last lane is the last lane's, the ruler above the
    // first the first's, so that a drop or a double-click there lands on the lane beside it.
    int nearest = 0;
    for (int i = 0; i < static_cast<int>(lanes.size()); ++i)
        if (y >= lanes[i].top) nearest = i;
    return {false, nearest};
}

VLayer* TimelineManager::FindLayerAt(const std::vector<VLayer*>& layers, int lane, double time)
{
    for (VLayer* layer : layers)
        if (layer && layer->Lane() == lane && layer->Start() < time && time < layer->Start() + layer->Duration())
            return layer;
    return nullptr;
}

// ---- creation from JSON -----------------------------------------------------------------------

VXTimelineGroup* CreateTimelineGroupFromJson(const JsonValue& json)
{
    VXTimelineGroup* group = CreateObjectFromJson<VXTimelineGroup>(json);
    if (group && SuppressReadJsonDepth() <= 0) group->ReadJson(json);
    return group;
}
