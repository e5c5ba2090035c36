// Vorsync plugged into the program: the controller, its steps and the seams that read it.
#include "app/cluster/VorsyncRegistration.h"

#include "app/Vorexa4App.h"
#include "app/project/ProjectSettings.h"
#include "cluster/MachineList.h"
#include "cluster/VornetConnection.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"
#include "core/util/AppHooks.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceController.h"
#include "medianodes/MediaNodeHooks.h"
#include "timeline/ElementSettings.h"
#include "timeline/TimelinePlayback.h"
#include "core/util/MachineSelection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "panels/TopStatusBar.h"
#include "panels/settings/PreferencesWindow.h"
#include "app/panels/settings/ProjectSettingsWindow.h"

#include <memory>

namespace
{
std::unique_ptr<VorsyncController> gOwnedVorsync;

void VorsyncProjectRate(int32_t& numerator, int32_t& denominator)
{
    numerator = 60;
    denominator = 1;
    if (const ProjectSettings* settings = GetProjectSettings())
    {
        numerator = settings->frameRateNum.Value();
        denominator = settings->frameRateDen.Value();
    }
}

// One entry per timeline of every timeline group, in order.
void CollectTimelineEntries(std::vector<vorsync::SyncEntry>& timelines, std::vector<vorsync::SyncEntry>&)
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    int32_t numerator = 60, denominator = 1;
    VorsyncProjectRate(numerator, denominator);
    const double rate = numerator > 0 && denominator > 0 ? static_cast<double>(numerator) / denominator : 60.0;
    for (VXTimelineGroup* group : manager->Groups.Items())
    {
        if (!group) continue;
        for (VXTimeline* timeline : group->Timelines.Items())
        {
            if (!timeline) continue;
            const double playhead = timeline->PlayheadSeconds();
            // The timecode the timeline keeps and its layers play: the frame nearest the
            // playhead. A follower plays the frame it is sent, so any other rounding here would
            // put it a frame behind the Primary's own pictures whenever the playhead lies in
            // the later half of a frame.
            timecodeHMSF timecode;
            SecondsToTimecode(playhead, rate, timecode);
            vorsync::SyncEntry e;
            e.objectId = timeline->VXId();
            vorsync::SetEntryTime(e, timecode.hours, timecode.minutes, timecode.seconds, timecode.frames, numerator,
                                  denominator);
            e.nonNegative = playhead >= 0.0 ? 1 : 0;
            e.state = static_cast<uint8_t>(TimelineSyncStateCodeOf(timeline->CurrentPlayState(),
                                                                   timeline->IsWarmupRunning(),
                                                                   timeline->IsCooldownRunning()));
            timelines.push_back(e);
        }
    }
}

bool VorsyncSessionActive()
{
    VorsyncController* controller = GetVorsyncController();
    return controller && controller->InSession();
}
}  // namespace

void BindFreeRunMedia()
{
    MediaNodeHooks& hooks = GetMediaNodeHooks();
    // The Primary leads: its free-running nodes are the ones whose times the others play.
    hooks.freeRunLeads = [] {
        const VorsyncController* c = GetVorsyncController();
        return c && c->Role() == MachineRole_Primary;
    };
    hooks.attachFreeRun = [](VLayerNode& node) {
        if (VorsyncController* c = GetVorsyncController()) c->RegisterEventNode(node);
    };
    hooks.detachFreeRun = [](VLayerNode& node) {
        if (VorsyncController* c = GetVorsyncController()) c->UnregisterEventNode(node);
    };
    hooks.freeRunTime = [](uint32_t objectId, float& seconds) {
        const VorsyncController* c = GetVorsyncController();
        if (!c || c->Role() == MachineRole_Primary || !c->InSession()) return false;
        return c->GetFreeRunTime(static_cast<int32_t>(objectId), seconds);
    };
    // A device's or a Notch block load's control frame: from the Primary to every machine,
    // else to this machine's entry.
    auto controlFrame = [](uint8_t type) {
        VorsyncController* c = GetVorsyncController();
        if (!c) return;
        if (c->Role() == MachineRole_Primary) c->SendControlFrame(type);
        else c->SendControlFrame(type, &GetMachineList().Local());
    };
    GetDeviceControllerHooks().sendSyncControlFrame = controlFrame;
    hooks.sendSyncControlFrame = controlFrame;
    // The main window dragged by its caption tells the group so.
    GetAppHooks().sendSyncControlFrame = controlFrame;
}

void UnbindFreeRunMedia()
{
    GetDeviceControllerHooks().sendSyncControlFrame = nullptr;
    GetAppHooks().sendSyncControlFrame = nullptr;
    MediaNodeHooks& hooks = GetMediaNodeHooks();
    hooks.freeRunLeads = nullptr;
    hooks.attachFreeRun = nullptr;
    hooks.detachFreeRun = nullptr;
    hooks.freeRunTime = nullptr;
    hooks.sendSyncControlFrame = nullptr;
}

bool FreeRunMediaBound()
{
    const MediaNodeHooks& hooks = GetMediaNodeHooks();
    return hooks.freeRunLeads && hooks.attachFreeRun && hooks.detachFreeRun && hooks.freeRunTime &&
           hooks.sendSyncControlFrame;
}

VorsyncHost ApplicationVorsyncHost(Vorexa4App& app)
{
    VorsyncHost host;
    Vorexa4App* a = &app;
    host.frameNumber = [a] { return a->getFrameNumber(); };
    host.setFrameNumber = [a](uint32_t frame) { a->setFrameNumber(frame); };
    host.setSyncMode = [a](int mode) { a->setFrameSyncMode(mode); };
    host.loopPhase = [a] { return a->getDrawPhaseCount(); };
    host.waitForLoopPhase = [a](int seen, int ms) { a->waitForFrameEnd(seen, std::chrono::milliseconds(ms)); };
    host.wakeLoopPhaseWaiters = [a] { a->wakeFrameWaiters(); };
    host.frameRate = VorsyncProjectRate;
    host.syncGrace = [] {
        const ProjectSettings* settings = GetProjectSettings();
        return settings ? settings->syncGrace.Value() : 3;
    };
    host.collectEntries = CollectTimelineEntries;
    host.clusterEnabled = [] {
        const VornetController* vornet = GetVornetController();
        return vornet && vornet->enabled;
    };
    host.castAddress = [a] { return a->Preferences().syncCastAddress; };
    host.castPort = [a] { return a->Preferences().syncCastPort; };
    host.holdLeaderStart = [] {
        const VornetController* vornet = GetVornetController();
        return vornet && vornet->PrimaryClaimHeld();
    };
    return host;
}

void RegisterVorsync(Registrar& r, Vorexa4App& app)
{
    // While a session runs, only the Primary's markers fire by being passed; the others follow
    // the Primary's frames.
    GetTimelineElementHooks().mayFireMarkers = [] {
        VorsyncController* vorsync = GetVorsyncController();
        return !(vorsync && vorsync->HasSession() && !IsLocalPrimary());
    };
    r.Controller(ControllerRow::VorsyncController, [&app] {
        gOwnedVorsync = std::make_unique<VorsyncController>(ApplicationVorsyncHost(app));
        SetVorsyncController(gOwnedVorsync.get());
        // Playback follows the applied frames; event nodes and the outputs read the session.
        SetTimelineSyncSource(gOwnedVorsync.get());
        SetSyncRoleProvider(gOwnedVorsync.get());
        // Free-running video players hand their times out on the Primary and take them in
        // on its followers.
        BindFreeRunMedia();
        // A peer's entry leaves the session before it is destroyed.
        GetMachineList().leaveSession = [](VorexaDeviceNode& machine) {
            if (VorsyncController* c = GetVorsyncController()) c->ForgetMachine(machine);
        };
        // A follower whose link to the Primary drops leaves the session that link carried.
        GetVornetConnectionLinks().endSessionWithPrimary = [] {
            if (VorsyncController* c = GetVorsyncController(); c && c->HasSession()) c->EndSession();
        };
        GetAppHooks().afterFrameDrawn = [] {
            if (VorsyncController* c = GetVorsyncController()) c->SendFrame();
        };
        GetTopStatusBarLinks().vorsyncSessionActive = VorsyncSessionActive;
        GetProjectSettingsWindowHooks().vorsyncSessionActive = VorsyncSessionActive;
        PreferencesWindowLinks& links = GetPreferencesWindowLinks();
        links.syncSessionRunning = VorsyncSessionActive;
        links.stopSyncSession = [] {
            if (VorsyncController* c = GetVorsyncController(); c && c->HasSession()) c->EndSession();
        };
        // New channel settings: the session ends and the channel opens again with them.
        links.reopenSyncPorts = [] {
            if (VorsyncController* c = GetVorsyncController()) c->Stop();
        };
        links.localSyncAddress = [] { return GetMachineList().Local().info.SyncAddr; };
        // The timeline manager fires its join and leave nodes when the counter moves.
        if (TimelineManager* manager = GetTimelineManager())
        {
            manager->SessionCounter = [] {
                const VorsyncController* c = GetVorsyncController();
                return c ? c->SessionCounter() : 0;
            };
            manager->SessionExists = VorsyncSessionActive;
        }
    });
    // The first step of each update: a follower takes its frame from the oldest queued one.
    r.Update(UpdateRow::VorsyncFrame, [] {
        if (VorsyncController* c = GetVorsyncController()) c->ApplyReceivedFrame();
    });
    r.Update(UpdateRow::VorsyncInvite, [] {
        if (VorsyncController* c = GetVorsyncController()) c->InviteMembers();
    });
    r.Shutdown(ShutdownRow::VorsyncStop, [] {
        if (VorsyncController* c = GetVorsyncController())
        {
            c->Stop();
            c->CloseChannel();
        }
    });
    r.Section(
        "Vorsync",
        [](const rapidjson::Value& section) {
            if (VorsyncController* c = GetVorsyncController()) c->ReadJson(section);
        },
        [](JsonWriter& writer, bool) {
            if (VorsyncController* c = GetVorsyncController()) c->WriteJson(writer);
        });
    // The project reset starts the frame count and the session's rolling counter afresh.
    r.Reset(40, [&app] {
        if (VorsyncController* c = GetVorsyncController())
        {
            if (c->InSession() && c->Role() != MachineRole_Primary) return;
            c->ResetFrameSyncCounter();
        }
        app.setFrameNumber(0);
    });
}

void UnregisterVorsync()
{
    GetTimelineElementHooks().mayFireMarkers = nullptr;
    if (TimelineManager* manager = GetTimelineManager())
    {
        manager->SessionCounter = nullptr;
        manager->SessionExists = nullptr;
    }
    GetAppHooks().afterFrameDrawn = nullptr;
    UnbindFreeRunMedia();
    GetTopStatusBarLinks().vorsyncSessionActive = nullptr;
    GetProjectSettingsWindowHooks().vorsyncSessionActive = nullptr;
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    links.syncSessionRunning = nullptr;
    links.stopSyncSession = nullptr;
    links.reopenSyncPorts = nullptr;
    links.localSyncAddress = nullptr;
    GetMachineList().leaveSession = nullptr;
    GetVornetConnectionLinks().endSessionWithPrimary = nullptr;
    if (GetTimelineSyncSource() == gOwnedVorsync.get()) SetTimelineSyncSource(nullptr);
    if (GetSyncRoleProvider() == gOwnedVorsync.get()) SetSyncRoleProvider(nullptr);
    if (GetVorsyncController() == gOwnedVorsync.get()) SetVorsyncController(nullptr);
    gOwnedVorsync.reset();
}

bool EndSessionWithPrimaryBound() { return static_cast<bool>(GetVornetConnectionLinks().endSessionWithPrimary); }
bool MachineLeavesSessionBound() { return static_cast<bool>(GetMachineList().leaveSession); }
