// Everything the Okul controller plugs in: the controller in the creation order, its frame
// step, the project's "Okul" section, its removal listener, its window (registry entry 15 at
// its tool-window step) and the progress popups, the cluster's "Okul" requests and the
// projectors' reports.
#include "calibration/okul/OkulRegistration.h"

#include "calibration/okul/OkulCameraBinding.h"
#include "calibration/okul/OkulController.h"
#include "calibration/okul/OkulRunNode.h"
#include "calibration/okul/OkulSession.h"
#include "calibration/okul/OkulWorkerBinding.h"
#include "cluster/MachineEntry.h"
#include "cluster/VornetConnection.h"
#include "cluster/VornetController.h"
#include "core/object/VXProperty.h"
#include "core/util/JsonWriter.h"
#include "core/util/MachineSelection.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/wiring/Registrar.h"
#include "graph/nodes/NodeFactories.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"

#include <any>
#include <memory>

namespace
{
constexpr int kOkulWindow = 15;
constexpr int kOkulPopupsStep = 7;
constexpr int kOkulSettingsResetStep = 18;

std::unique_ptr<OkulController> gOwned;

void BindCluster()
{
    OkulClusterLinks& links = GetOkulClusterLinks();
    links.isPrimary = [] { return IsLocalPrimary(); };
    links.sendToMachine = [](const MachineEntry& machine, const std::string& payload) {
        VornetController* vornet = GetVornetController();
        auto* entry = dynamic_cast<VorexaDeviceNode*>(const_cast<MachineEntry*>(&machine));
        return vornet && entry && vornet->SendCommand(VornetCommand_Okul, payload, entry);
    };
    links.sendToPrimary = [](const std::string& payload) {
        VornetController* vornet = GetVornetController();
        return vornet && vornet->SendCommand(VornetCommand_Okul, payload, nullptr);
    };
    // A Primary that is gone mid-run never sends its stop: the projectors it blanked here
    // would stay black, and this machine's own runs refused, until the next project.
    GetVornetConnectionLinks().primaryGone = [](const std::string& why) { EndServedOkulRun(why); };
    if (VornetController* vornet = GetVornetController())
    {
        vornet->receivedLinks.okulRequest = [](const std::string& payload, VorexaDeviceNode&) {
            return HandleOkulRequest(payload);
        };
        vornet->receivedLinks.okulProjectorRequest = [](const std::string& payload) {
            return ApplyOkulProjectorRequest(payload);
        };
    }
}

void CreateOkulController()
{
    // An application built while another is still alive makes its own: the registry gives up
    // the old window before it goes, so it never reads a window that is gone.
    if (gOwned) AdoptRegistryWindow(kOkulWindow, nullptr);
    gOwned = std::make_unique<OkulController>();
    SetOkulController(gOwned.get());
    AdoptRegistryWindow(kOkulWindow, gOwned.get());
    BindCluster();
    // The decoding and solving of a calibration and the application of its results; the
    // stage's Okul cameras.
    BindOkulWorker(*gOwned);
    BindOkulCameraLinks();
    if (StageViewport* viewport = GetStageViewport())
    {
        viewport->links.drawCalibrationHelpers = [] {
            if (OkulController* okul = GetOkulController()) okul->DrawPointSets();
        };
        viewport->links.calibrationHelpersKey = [](std::vector<float>& key) {
            if (const OkulController* okul = GetOkulController()) okul->AppendPointSetsKey(key);
        };
        viewport->links.queueCalibrationLabels = [] {
            if (const OkulController* okul = GetOkulController()) okul->QueueHelperLabels();
        };
    }
}
}  // namespace

void RegisterOkulController(Registrar& r)
{
    r.Controller(ControllerRow::OkulController, [] { CreateOkulController(); });
    r.Update(UpdateRow::Okul, [] {
        if (OkulController* okul = GetOkulController()) okul->Update();
    });
    r.Section(
        "Okul",
        [](const rapidjson::Value& section) {
            if (OkulController* okul = GetOkulController()) okul->ReadJson(section);
        },
        [](JsonWriter& writer, bool) {
            if (OkulController* okul = GetOkulController()) okul->WriteJson(writer);
            else
            {
                writer.StartObject();
                writer.EndObject();
            }
        });
    // A new project starts from the calibration's default settings, without the old project's
    // captures; the helper labels switch and the loop counts are the user's and stay.
    r.Reset(kOkulSettingsResetStep, [] {
        OkulController* okul = GetOkulController();
        if (!okul) return;
        okul->Expert = false;
        okul->HelperShow = false;
        okul->ViewType = 0;
        okul->SelectionType = 0;
        okul->IncludeOkulPts = true;
        okul->Spacing = 96;
        okul->Kernel = 14;
        okul->Iterations = 30;
        okul->Epsilon = 0.0001f;
        okul->Range = glm::vec2(30.0f, 150.0f);
        okul->Advanced = false;
        okul->ThrWhite = 128;
        okul->ThrBlack = 196;
        okul->ThrAuto = true;
        okul->Delta = 10;
        okul->DeltaFix = true;
        okul->ReleaseCaptures();
    });
    // A new project starts without helper spheres.
    r.Reset(12, [] {
        if (OkulController* okul = GetOkulController()) okul->ClearPointSets();
    });
    // A camera or projector that goes takes its helper spheres with it; a run that uses it ends.
    r.Removal(RemovalStep::OkulController, [](const RemovalPayload& payload) {
        OkulController* okul = GetOkulController();
        const auto* actor = std::any_cast<ViewportActor*>(&payload);
        if (!okul || !actor || !*actor) return;
        if ((*actor)->Type != ViewportActorType_Okul && (*actor)->Type != ViewportActorType_Projector) return;
        okul->PointSetsDirty = true;
        okul->StopRunFor(**actor);
    });
    RegisterLayerNodeMaker(kRunOkulCalibrationNodeType, &MakeRunOkulCalibrationNode);
    r.WindowBody(kOkulWindow, [] {
        if (OkulController* okul = GetOkulController()) okul->DrawWindowBody();
    });
    ToolWindowStep(kOkulPopupsStep).draw = [] {
        if (OkulController* okul = GetOkulController()) okul->DrawProgressPopups();
    };
}

void UnregisterOkulController()
{
    UnregisterLayerNodeMaker(kRunOkulCalibrationNodeType, &MakeRunOkulCalibrationNode);
    ToolWindowStep(kOkulPopupsStep).draw = nullptr;
    SetRegistryWindowDrawer(kOkulWindow, nullptr);
    // A Primary that is gone mid-run never sends its stop: the projectors it blanked here
    // would stay black, and this machine's own runs refused, until the next project.
    GetVornetConnectionLinks().primaryGone = [](const std::string& why) { EndServedOkulRun(why); };
    if (VornetController* vornet = GetVornetController())
    {
        vornet->receivedLinks.okulRequest = nullptr;
        vornet->receivedLinks.okulProjectorRequest = nullptr;
    }
    GetOkulClusterLinks() = OkulClusterLinks{};
    GetVornetConnectionLinks().primaryGone = nullptr;
    UnbindOkulCameraLinks();
    if (StageViewport* viewport = GetStageViewport())
    {
        viewport->links.drawCalibrationHelpers = nullptr;
        viewport->links.calibrationHelpersKey = nullptr;
        viewport->links.queueCalibrationLabels = nullptr;
    }
    if (gOwned) AdoptRegistryWindow(kOkulWindow, nullptr);
    SetOkulController(nullptr);
    gOwned.reset();
}

bool OkulPrimaryGoneLinkBound() { return static_cast<bool>(GetVornetConnectionLinks().primaryGone); }
