// The web-service client's place in the program: the record at its row of the creation order,
// its per-frame step, and the body of the "Send feedback" window. The client's hooks
// (WebServicesHooks: the samples and shortcuts loaders, the crash reporter's contact) are
// filled by their owners.
#include "remote_services/WebServicesRegistration.h"

#include "core/wiring/Registrar.h"
#include "remote_services/Feedback.h"
#include "remote_services/WebServices.h"
#include "ui/WindowRegistry.h"

#include <memory>

namespace
{
std::unique_ptr<WebServices> gOwnedServices;
}

void RegisterWebServices(Registrar& r)
{
    r.Controller(ControllerRow::WebServices, [] {
        gOwnedServices = std::make_unique<WebServices>();
        SetWebServices(gOwnedServices.get());
    });
    r.Update(UpdateRow::WebServices, [] {
        if (WebServices* services = GetWebServices()) services->Update();
    });
    r.WindowBody(kSendFeedbackWindow, [] { DrawFeedbackWindowBody(); });
}

void UnregisterWebServices()
{
    SetRegistryWindowDrawer(kSendFeedbackWindow, nullptr);
    if (GetWebServices() == gOwnedServices.get()) SetWebServices(nullptr);
    gOwnedServices.reset();
}
