#include "core/util/StageQueries.h"

#include "core/util/AppHooks.h"
#include "core/util/FrontPanelDisplay.h"

void PushMachineColourToDisplay()
{
    FrontPanelDisplay* display = GetFrontPanelDisplay();
    auto& hook = GetAppHooks().localMachineColour;
    if (!display || !hook) return;
    if (auto colour = hook()) display->SetColour((*colour)[0], (*colour)[1], (*colour)[2]);
}
