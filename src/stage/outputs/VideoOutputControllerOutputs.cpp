// The output maps' outputs as a whole: creating and listing them, the deferred deletion of
// marked outputs, what happens to them when a machine entry goes or the cluster is off, the
// project reset, and the pass that tells each content object on which machines it is shown.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "layers/RunOnAssignment.h"
#include "stage/canvas/CanvasController.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutput.h"
#include "platform/OutsideJson.h"
#include "platform_app/AppWindow.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"

#include <rapidjson/document.h>

#include <algorithm>

VideoOutput* VideoOutputController::CreateVideoOutput(int32_t width, int32_t height, MachineEntry* owner)
{
    width = std::max(1, width);
    height = std::max(1, height);
    // A fresh id unless a load or paste defers ids (the output then takes the pending id).
    const uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    VideoOutput* output = ::CreateVideoOutput(id, &Environment, glm::ivec2(width, height));
    output->Name.SetFormatted("Video output %d", static_cast<int>(Outputs.size() + 1));
    output->Owner.SetSilently(owner);
    LogMessage("Video output", LogLevel_Info, "Output of size %d x %d px created", width, height);
    return output;
}

VideoOutput* VideoOutputController::AddVideoOutput(int32_t width, int32_t height)
{
    VideoOutput* output = CreateVideoOutput(width, height, nullptr);
    Outputs.push_back(output);
    {
        ScopedOutputMapsEdit edit;
        if (UndoController* undo = GetUndoController(); undo && InTransaction())
        {
            if (output->VXId() == kPendingObjectId) AssignObjectId(output, AllocateObjectId(nullptr));
            undo->RecordObjectCreated(*output);
        }
    }
    AssignDisplayRefreshRates();
    return output;
}

std::vector<VideoOutput*> VideoOutputController::FindVideoOutputsShowingSource(ViewportActor* object) const
{
    std::vector<VideoOutput*> out;
    for (VideoOutput* output : Outputs)
        for (OutputContentArea* area : output->Blocks)
            if (area->InputArea && area->InputArea->Object == object) out.push_back(output);
    return out;
}

void VideoOutputController::OnMachineRemoved(MachineEntry* machine)
{
    if (!machine) return;
    // The EDID popups of a display act for the entry they were opened on.
    if (EdidMachine == machine) EdidMachine = nullptr;
    for (VideoOutput* output : Outputs)
    {
        if (output->Owner.Value() != machine) continue;
        if (output->Bound.Value())
        {
            output->CloseAndUnbind();
        }
        if (output->Mapped.Value()) output->Unmap();
        // The entry is going: no output may keep pointing at it.
        output->Owner.SetSilently(nullptr);
    }
}

void VideoOutputController::UnmapOutputsOfOtherMachines()
{
    UnmapOutputsOwnedElsewhere();
    RequestRelink();
}

void VideoOutputController::UnmapRemoteOutputs()
{
    UnmapOutputsOwnedElsewhere();
    // Switched on or off, the machines that show each object are worked out again.
    RequestWorkloadRecheck();
}

int VideoOutputController::UnmapOutputsOwnedElsewhere()
{
    if (GetClusterLink().IsEnabled() || Outputs.empty()) return 0;
    // Without any machine entry (no cluster part running) this machine shows the outputs
    // that name no machine; otherwise only the outputs of its own entry stay.
    MachineEntry* local = GetLocalMachine();
    std::vector<VideoOutput*> others;
    for (VideoOutput* output : Outputs)
    {
        MachineEntry* owner = output ? output->Owner.Value() : nullptr;
        if (output && (local ? owner != local : owner != nullptr)) others.push_back(output);
    }
    if (others.empty()) return 0;
    // An output that was never given a machine is taken off its display too, but it was not
    // mapped to another machine: the warning names only the outputs that were, also those whose
    // machine the project no longer has.
    const auto mappedElsewhere = [](const VideoOutput* output) {
        return output->Owner.Value() != nullptr || !output->readHostAddress.empty();
    };
    const auto owned = std::count_if(others.begin(), others.end(), mappedElsewhere);
    if (owned > 0)
        LogMessage("VideoOutput", LogLevel_Warning,
                   "Found %d video outputs mapped to other machines. Unmapping because Vornet is disabled.",
                   static_cast<int>(owned));
    for (VideoOutput* output : others)
    {
        if (mappedElsewhere(output)) LogMessage("VideoOutput", LogLevel_Warning, "Unmapping \"%s\".", output->Name.Text());
        output->readHostAddress.clear();
        output->Owner.SetSilently(nullptr);
        output->Bound.SetSilently(false);
        // An output without a machine is not placed on any display either.
        output->Mapped.SetSilently(false);
    }
    return static_cast<int>(others.size());
}

namespace
{
bool IsLocalMachineEntry(const MachineEntry* machine)
{
    const MachineEntry* local = GetLocalMachine();
    return machine && local && machine == local;
}

// An output whose picture another machine shows now: its window here closes (or does not
// open), and Bound, the output's saved state, is left alone.
void GiveWindowAway(VideoOutput& output)
{
    output.RequestOpenWindow = false;
    output.CloseWindow(true);
}
}  // namespace

void VideoOutputController::MirrorOutputs(const std::string& oldAddress, const std::string& newAddress)
{
    auto ownedBy = [](VideoOutput* output, const std::string& address) {
        MachineEntry* owner = output->Owner.Value();
        return owner && owner->DataAddr() == address;
    };
    // A machine that takes its own place changes nothing; mirroring its outputs onto each
    // other would only swap the areas of outputs that share a place and a size.
    if (oldAddress == newAddress) return;
    // Outputs pair one to one, in list order: an output matched twice would give up the areas
    // of its first match to the second (or lose its own copies to it), and new outputs all
    // start at the same place and size.
    std::vector<std::pair<VideoOutput*, VideoOutput*>> pairs;
    auto paired = [&pairs](VideoOutput* output) {
        return std::any_of(pairs.begin(), pairs.end(), [output](const auto& p) { return p.first == output || p.second == output; });
    };
    for (VideoOutput* b : Outputs)
    {
        if (!ownedBy(b, newAddress)) continue;
        for (VideoOutput* a : Outputs)
            if (a != b && ownedBy(a, oldAddress) && !paired(a) && a->Position.Value() == b->Position.Value() &&
                a->Resolution.Value() == b->Resolution.Value())
            {
                pairs.push_back({a, b});
                break;
            }
    }
    std::vector<VideoOutput*> moves;
    for (VideoOutput* output : Outputs)
        if (ownedBy(output, oldAddress) &&
            std::none_of(pairs.begin(), pairs.end(), [output](const auto& p) { return p.first == output; }))
            moves.push_back(output);

    ScopedOutputMapsEdit edit;
    auto describe = [](const char* format, VideoOutput* output) {
        const glm::ivec2 p = output->Position.Value();
        const glm::ivec2 s = output->Resolution.Value();
        LogMessage("Output", LogLevel_Success, format, output->Name.Text(), p.x, p.y, s.x, s.y);
    };
    if (pairs.empty()) LogMessage("Output", LogLevel_Info, "No Ouputs to mirror");
    for (const auto& [a, b] : pairs) describe("Mirroring \"%s\" (%d, %d)(%d x %d)", a);

    for (const auto& [a, b] : pairs)
    {
        const bool bound = a->Bound.Value();
        b->RemoveAllAreas();
        const std::vector<OutputContentArea*> areas = a->Blocks;
        for (OutputContentArea* area : areas)
        {
            // Each area travels as its own JSON copy; one whose copy does not read back stays
            // behind rather than arriving half made.
            std::string text;
            {
                JsonWriter w(text);
                w.StartObject();
                area->WriteJson(w);
                w.EndObject();
            }
            rapidjson::Document doc;
            if (vxplatform::ParseOutsideJson(doc, text) && doc.IsObject())
            {
                OutputContentArea* copy = b->CreateOutputArea(area->InputArea, glm::vec2(0.0f), false);
                if (copy)
                {
                    // The copy's layout (and the nodes in it) are new objects beside the
                    // original's, which is still there: they take new ids, as in a paste.
                    ScopedCreationScope fresh;
                    copy->ReadJson(doc);
                    b->AddArea(copy);
                }
            }
            a->RemoveArea(area);
        }
        b->Bound.Set(bound, 0);
        if (bound) b->RequestOpenWindow = true;
        else b->RequestCloseWindow = true;
        // This machine gives its picture away (it is the one replaced): its window shows
        // nothing more; the output stays as it is saved.
        if (IsLocalMachineEntry(a->Owner.Value())) GiveWindowAway(*a);
    }

    if (moves.empty()) LogMessage("Output", LogLevel_Info, "Not changing any owners");
    for (VideoOutput* output : moves) describe("Changing owner for \"%s\" (%d, %d)(%d x %d)", output);
    MachineEntry* newOwner = FindMachineByDataAddress(newAddress);
    for (VideoOutput* output : moves)
    {
        const bool wasLocal = IsLocalMachineEntry(output->Owner.Value());
        output->Owner.SetSilently(newOwner);
        if (newOwner && newOwner == GetLocalMachine() && output->Bound.Value()) output->RequestOpenWindow = true;
        else if (wasLocal) GiveWindowAway(*output);
    }
    RequestRelink();
}

void VideoOutputController::RemoveOutputNow(VideoOutput* output, bool record)
{
    ForgetGestures();
    NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(output)));
    if (output->Bound.Value())
    {
        output->CloseAndUnbind();
        output->ReleaseWindow();
    }
    UndoController* undo = GetUndoController();
    if (record && undo && InTransaction()) undo->RecordObjectRemoved(*output);
    Outputs.erase(std::remove(Outputs.begin(), Outputs.end(), output), Outputs.end());
    RemoveObject(output);
}

void VideoOutputController::DeleteMarkedOutputs()
{
    std::vector<VideoOutput*> marked;
    for (VideoOutput* output : Outputs)
        if (output->DeleteRequested || output->DeleteWithoutUndo) marked.push_back(output);
    if (marked.empty()) return;
    ScopedOutputMapsEdit edit;
    for (VideoOutput* output : marked) RemoveOutputNow(output, !output->DeleteWithoutUndo);
    RecountFrozen = true;
    RequestRelink();
}

void VideoOutputController::OpenWindowsAfterProjectLoad()
{
    if (!OpenWindowsAfterLoad) return;
    for (VideoOutput* output : Outputs)
        if (output->Bound.Value()) output->RequestOpenWindow = true;
    OpenWindowsAfterLoad = false;
}

void VideoOutputController::FrameHousekeeping()
{
    RemoveMarkedOutputs();
    ServeOutputWindowRequests();
}

void VideoOutputController::RemoveMarkedOutputs()
{
    // An edit still being recorded may hold an output that is marked; it goes in a later frame.
    if (InTransaction()) return;
    DeleteMarkedOutputs();
}

void VideoOutputController::ServeOutputWindowRequests()
{
    for (VideoOutput* output : Outputs) output->ServeWindowRequests();
}

void VideoOutputController::CloseHandedOverWindows()
{
    std::vector<vxapp::AppWindow*> windows;
    windows.swap(Environment.windowsToClose);
    for (vxapp::AppWindow* window : windows)
        if (window) window->Close();
}

void VideoOutputController::RemoveAllOutputs(bool closeWindows)
{
    for (VideoOutput* output : Outputs) output->HandOverWindow();
    std::vector<VideoOutput*> outputs;
    outputs.swap(Outputs);
    for (VideoOutput* output : outputs)
        if (IsObjectListed(output)) RemoveObject(output);
    if (closeWindows) CloseHandedOverWindows();
    else Environment.windowsToClose.clear();
    mFrozenCount = 0;
}

void VideoOutputController::ShutDown()
{
    RemoveAllOutputs(false);
    mFadingOpacity = mFadingVolume = false;
}

void VideoOutputController::Reset()
{
    ForgetGestures();
    NotifyEdidHelper(std::string());
    RemoveAllOutputs();
    MasterOpacity.SetSilently(1.0f);
    MasterOpacity.Accept();
    MasterVolume.SetSilently(1.0f);
    MasterVolume.Accept();
    Dist.SetSilently(false);
    Dist.Accept();
    LatencyOnPrimary.SetSilently(3);
    LatencyOnPrimary.Accept();
    mFadingOpacity = mFadingVolume = false;
    OpenWindowsAfterLoad = false;
    ClearSelection();
}

void VideoOutputController::RebuildObjectMachineLists()
{
    // Every stage object and canvas starts from no machine; the content objects shown on
    // outputs of machines other than Editors learn those machines.
    std::vector<ViewportActor*> everyone;
    CollectAllActors(everyone);
    CollectActorsOfTypes(everyone, {ViewportActorType_Canvas});
    for (ViewportActor* object : everyone)
        if (object) object->ShownOnMachines.clear();
    ForgetAssetStageMachines();
    for (ContentSource* source : ContentSources)
        if (source->Object) source->Object->ShownOnMachines.clear();
    for (VideoOutput* output : Outputs)
        for (OutputContentArea* area : output->Blocks)
            if (area->InputArea && area->InputArea->Object) area->InputArea->Object->ShownOnMachines.clear();
    for (VideoOutput* output : Outputs)
    {
        MachineEntry* owner = output->Owner.Value();
        if (!output->Mapped.Value() || !owner || owner->NodeRole() == MachineRole_Editor) continue;
        for (OutputContentArea* area : output->Blocks)
        {
            ViewportActor* object = area->InputArea ? area->InputArea->Object : nullptr;
            AddActorMachine(object, owner->DataAddr());
        }
    }
    // Canvases are rendered where their receiving objects run, and the objects an object
    // observes run where it does.
    PropagateCanvasWorkOn();
    PropagateAllMachines();
    // The peers are asked for their data, which now reflects the new lists.
    GetClusterLink().RequestDataFromAll();
}
