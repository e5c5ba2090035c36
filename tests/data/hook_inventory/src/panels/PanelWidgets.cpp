// The classes' code: only the clock's runs.
#include "panels/PanelHooks.h"
#include "panels/PanelWidgets.h"

void PanelClock::Update() {}

void PanelWidget::Update() { GetPanelHooks().boundByAClassNothingMakes = [] {}; }
