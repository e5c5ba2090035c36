// Everything the DMX subsystem plugs in: its controller in the creation order, its per-frame
// and shut-down steps, the "DMX" section of the project, its reset step and its removal
// listener; the fixture, window, node and show-control parts register through their own
// functions called from here.
#include "app/dmx/DmxRegistration.h"

#include "core/util/JsonWriter.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "dmx/DmxControlWindow.h"
#include "dmx/DmxController.h"
#include "dmx/DmxInputRegistration.h"
#include "app/dmx/DmxNodeRegistration.h"
#include "dmx/DmxOutFlags.h"
#include "app/dmx/DmxOutputRegistration.h"
#include "app/dmx/FixtureEditorRegistration.h"
#include "app/dmx/FixtureObjectRegistration.h"
#include "app/dmx/FixtureRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"
#include "stage/objects/FixturePixels.h"
#include "timeline/VXTimeline.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace
{
std::unique_ptr<vxdmx::DMXController> gOwned;
// "Timeline warming up...": the first load stage after the timelines were read.
constexpr int kTimelinesReadStage = 22;

// What the engine's threads know of this machine: the local entry's data address (its "Run
// on" texts and the sender it ignores its own ArtPolls from) and whether it is a Backup, which
// sends no DMX. The machine list is the main thread's, so the DMX step takes a copy first.
struct LocalMachineView
{
    std::mutex lock;
    std::string dataAddress;
    std::atomic<bool> backup{false};
};

LocalMachineView& LocalMachine()
{
    static LocalMachineView view;
    return view;
}

void RefreshLocalMachine()
{
    const MachineEntry* local = GetLocalMachine();
    std::string address = local ? local->DataAddr() : std::string();
    LocalMachineView& view = LocalMachine();
    view.backup = IsLocalRole(MachineRole_Backup);
    std::lock_guard<std::mutex> lock(view.lock);
    view.dataAddress = std::move(address);
}

void CreateDmxController()
{
    gOwned = std::make_unique<vxdmx::DMXController>();
    vxdmx::SetDmxController(gOwned.get());
    vxdmx::AttachDmxSettingProperties();
    vxdmx::dmxStreamController& engine = gOwned->Engine();
    // Set DMX writes and DMX by UV pixels are scaled by the show's master fade. The fill runs in
    // the main thread's DMX step, where the property may be read.
    engine.masterFade = [] {
        const VideoOutputController* outputs = GetVideoOutputController();
        return outputs ? outputs->MasterOpacity.current : 1.0f;
    };
    // The fixtures on the stage are the first writers of every fill.
    engine.AddFillSource([](vxdmx::DmxUniverses& out, std::vector<vxdmx::DmxWrittenSpan>& written) {
        if (SceneRoot* root = GetSceneRoot()) WriteStageFixtureLevels(root->ActorCollection.items, out, written);
    });
    RefreshLocalMachine();
    engine.isBackupMachine = [] { return LocalMachine().backup.load(); };
    engine.localDataAddress = [] {
        LocalMachineView& view = LocalMachine();
        std::lock_guard<std::mutex> lock(view.lock);
        return view.dataAddress;
    };
    BindDmxInputEngine(engine);
}
}  // namespace

void RegisterDmx(Registrar& r)
{
    r.Controller(ControllerRow::DmxController, [] { CreateDmxController(); });
    r.Update(UpdateRow::Dmx, [] {
        if (vxdmx::DMXController* dmx = vxdmx::GetDmxController())
        {
            RefreshLocalMachine();
            dmx->Update();
        }
    });
    r.Shutdown(ShutdownRow::DmxReset, [] {
        if (vxdmx::DMXController* dmx = vxdmx::GetDmxController()) dmx->Reset(false);
    });
    r.Section(
        "DMX",
        [](const rapidjson::Value& section) {
            if (vxdmx::DMXController* dmx = vxdmx::GetDmxController()) dmx->ReadSettings(section);
        },
        [](JsonWriter& writer, bool) {
            if (vxdmx::DMXController* dmx = vxdmx::GetDmxController()) dmx->WriteSettings(writer);
            else
            {
                writer.StartObject();
                writer.EndObject();
            }
        });
    // The timelines exist from the timeline stage on: a "Timeline" read before them is resolved.
    r.LoadStage(kTimelinesReadStage, [](const rapidjson::Value&) {
        if (vxdmx::DMXController* dmx = vxdmx::GetDmxController()) dmx->ResolveReadTimeline();
    });
    r.Reset(12, [] {
        if (vxdmx::DMXController* dmx = vxdmx::GetDmxController()) dmx->Reset(true);
    });
    // A timeline that goes is no longer the ArtTimeCode source. The source is let go as a
    // recorded choice, inside the removal's own undo step: undoing the removal makes the
    // timeline the source again, where it was left at "None".
    r.Removal(RemovalStep::DmxController, [](const RemovalPayload& payload) {
        vxdmx::DMXController* dmx = vxdmx::GetDmxController();
        if (!dmx) return;
        if (const auto* timeline = std::any_cast<VXTimeline*>(&payload))
            if (*timeline && (*timeline)->VXId() == dmx->TimelineId())
            {
                if (vxdmx::DmxOutFlags* flags = vxdmx::GetDmxOutFlags())
                {
                    flags->timeline.Choose(0);
                    return;
                }
                std::lock_guard<std::mutex> lock(dmx->SendLock());
                dmx->SetTimelineId(0);
            }
    });
    RegisterDmxFixtureParts(r);
    RegisterDmxFixtureObjects(r);
    RegisterDmxFixtureEditor(r);
    RegisterDmxNodeLinks(r);
    RegisterDmxOutput(r);
    RegisterDmxInput(r);
    vxdmx::RegisterDmxShowControl(r);
}

void UnregisterDmx()
{
    UnregisterDmxFixtureObjects();
    UnregisterDmxFixtureEditor();
    UnregisterDmxOutput();
    vxdmx::UnregisterDmxShowControl();
    UnregisterDmxFixtureParts();
    UnregisterDmxNodeLinks();
    UnregisterDmxInput();
    vxdmx::SetDmxController(nullptr);
    gOwned.reset();
}
