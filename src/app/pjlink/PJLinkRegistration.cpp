#include "app/pjlink/PJLinkRegistration.h"

#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "devicenodes/KeyTimecodeNodes.h"
#include "pjlink/PJLinkController.h"
#include "ui/ToolWindowsPass.h"

#include <memory>

namespace
{
std::unique_ptr<PJLinkController> gPJLinkController;

// Project resets release every projector connection at this step of the reset order.
constexpr int kPJLinkProjectorsResetStep = 38;
}  // namespace

void RegisterPJLink(Registrar& r)
{
    r.Controller(ControllerRow::PjLinkController, [] {
        gPJLinkController = std::make_unique<PJLinkController>(ReadPJLinkSiteSettings());
        SetPJLinkController(gPJLinkController.get());
    });
    r.Update(UpdateRow::PjLink, [] {
        if (PJLinkController* c = GetPJLinkController()) c->Update();
    });
    r.Section(
        "PJLink",
        [](const rapidjson::Value& section) {
            if (PJLinkController* c = GetPJLinkController()) c->ReadJson(section);
        },
        [](JsonWriter& w, bool) {
            if (PJLinkController* c = GetPJLinkController()) c->WriteJson(w);
            else w.Null();
        },
        [] {
            const PJLinkController* c = GetPJLinkController();
            return c && c->HasSection();
        });
    r.Reset(kPJLinkProjectorsResetStep, [] {
        if (PJLinkController* c = GetPJLinkController()) c->ClearProjectors();
    });

    PJLinkWindowLinks& window = GetPJLinkWindowLinks();
    window.scanning = [] {
        const PJLinkController* c = GetPJLinkController();
        return c && c->Scanning();
    };
    window.sendSearch = [] {
        if (PJLinkController* c = GetPJLinkController()) c->SendSearch();
    };
    window.drawWindow = [] {
        if (PJLinkController* c = GetPJLinkController()) c->DrawWindow();
    };

    PJLinkNodeLinks& node = GetPJLinkNodeLinks();
    node.hasTwin = [](uint32_t id) {
        const PJLinkController* c = GetPJLinkController();
        return c && c->HasTwin(id);
    };
    node.sendCommand = [](uint32_t id, int32_t command) {
        if (PJLinkController* c = GetPJLinkController()) c->SendCommandToTwin(id, command);
    };
}

void UnregisterPJLink()
{
    GetPJLinkWindowLinks() = PJLinkWindowLinks{};
    GetPJLinkNodeLinks() = PJLinkNodeLinks{};
    if (GetPJLinkController() == gPJLinkController.get()) SetPJLinkController(nullptr);
    gPJLinkController.reset();
}
