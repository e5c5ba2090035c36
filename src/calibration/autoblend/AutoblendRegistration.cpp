#include "calibration/autoblend/AutoblendRegistration.h"

#include "calibration/autoblend/BlendController.h"
#include "cluster/VornetController.h"
#include "core/object/ObjectModelHooks.h"
#include "core/wiring/Registrar.h"
#include "logic/AutoblendNodes.h"
#include "stage/StageHierarchy.h"
#include "stage/objects/VProjector.h"
#include "ui/WindowRegistry.h"

#include <memory>

namespace
{
constexpr int kBlendWindowIndex = 14;

std::unique_ptr<BlendController> gOwnedBlendController;

void BindBlendNodeLinks()
{
    AutoblendNodeLinks& links = GetAutoblendNodeLinks();
    links.everyFrame = [] {
        const BlendController* blend = GetBlendController();
        return blend && blend->Dynamic.current;
    };
    links.setEveryFrame = [](bool on) {
        if (BlendController* blend = GetBlendController()) blend->SetDynamicSilently(on);
    };
    links.requestBlend = [] {
        if (BlendController* blend = GetBlendController())
        {
            ++blend->runRequests;
            blend->blendRequested = true;
        }
    };
    links.muteNodes = [] { return AutoblendNodesMuted(); };
}

void CreateBlendController()
{
    // An application built while another is still alive makes its own: the registry gives up
    // the old window before it goes, so it never reads a window that is gone.
    if (gOwnedBlendController) AdoptRegistryWindow(kBlendWindowIndex, nullptr);
    gOwnedBlendController = std::make_unique<BlendController>(true);
    SetBlendController(gOwnedBlendController.get());
    AdoptRegistryWindow(kBlendWindowIndex, gOwnedBlendController.get());
    // A Secondary told by the Primary to blend does so at its next update.
    if (VornetController* cluster = GetVornetController())
        cluster->receivedLinks.blendScene = [] {
            if (BlendController* blend = GetBlendController()) blend->blendRequested = true;
        };
}
}  // namespace

NodeTextureRef AutoblendMapOf(VProjector& projector)
{
    return projector.blendMask ? NodeTexture::OfFramebuffer(projector.blendMask) : nullptr;
}

bool AutoblendNodesMuted()
{
    const BlendController* blend = GetBlendController();
    return blend && blend->MuteNodes.current;
}

void RegisterAutoblend(Registrar& r)
{
    r.Controller(ControllerRow::BlendController, [] { CreateBlendController(); });
    r.Update(UpdateRow::Autoblend, [] {
        if (BlendController* blend = GetBlendController()) blend->Update();
    });
    r.Section(
        "Autoblend",
        [](const rapidjson::Value& section) {
            if (BlendController* blend = GetBlendController()) blend->ReadJson(section);
        },
        [](JsonWriter& w, bool) {
            if (const BlendController* blend = GetBlendController())
                blend->WriteJson(w);
            else
            {
                w.StartObject();
                w.EndObject();
            }
        });
    r.Reset(4, [] {
        if (BlendController* blend = GetBlendController()) blend->ResetSettings();
    });
    r.Removal(RemovalStep::Autoblend, [](const RemovalPayload& payload) {
        if (BlendController* blend = GetBlendController()) blend->OnObjectRemoved(RemovedObjectOf(payload));
    });
    r.WindowBody(kBlendWindowIndex, [] {
        if (BlendController* blend = GetBlendController()) blend->DrawBody(0);
    });
    // Property 162 ("Gamma") changed by undo, redo or a peer: the blend is computed again.
    GetObjectModelHooks().onBlendGammaChanged = [] {
        if (BlendController* blend = GetBlendController()) blend->blendRequested = true;
    };
    BindBlendNodeLinks();
}

void UnregisterAutoblend()
{
    GetObjectModelHooks().onBlendGammaChanged = nullptr;
    GetAutoblendNodeLinks() = AutoblendNodeLinks{};
    SetRegistryWindowDrawer(kBlendWindowIndex, nullptr);
    if (VornetController* cluster = GetVornetController()) cluster->receivedLinks.blendScene = nullptr;
    if (gOwnedBlendController) AdoptRegistryWindow(kBlendWindowIndex, nullptr);
    SetBlendController(nullptr);
    gOwnedBlendController.reset();
}
