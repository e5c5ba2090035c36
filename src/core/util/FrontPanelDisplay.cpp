#include "core/util/FrontPanelDisplay.h"

#include <atomic>

namespace
{
std::atomic<FrontPanelDisplay*> gDisplay{nullptr};
}

FrontPanelDisplay* GetFrontPanelDisplay() { return gDisplay.load(); }
void SetFrontPanelDisplay(FrontPanelDisplay* display) { gDisplay.store(display); }
