// The start-up of the small program.
#include "panels/PanelWidgets.h"

void RegisterPanels();

int main()
{
    RegisterPanels();
    PanelClock clock;
    clock.Update();
    return 0;
}
