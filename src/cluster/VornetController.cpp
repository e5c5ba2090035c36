#include "cluster/VornetController.h"

#include "ui/WindowRegistryTable.h"

namespace
{
VornetController* gController = nullptr;
constexpr int kVornetManagementWindow = 28;
}

VornetController::VornetController()
{
    windowId = kWindowRegistryRows[kVornetManagementWindow].title;
}

VornetController* GetVornetController() { return gController; }
void SetVornetController(VornetController* controller) { gController = controller; }
