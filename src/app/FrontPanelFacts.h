// What the front-panel display's overview page shows, copied on the main thread between two
// frames and read by the page feed's thread: the feed never touches the machine entries, the
// project manager or the timelines itself.
#pragma once

#include "core/util/LcdStatusPages.h"

// Main thread: copies the facts when the page feed has asked for them since the last copy.
void PublishFrontPanelFactsIfWanted();
// Any thread: the last copy (false before the first one); asks for a fresh copy.
bool ReadFrontPanelFacts(LcdOverviewFacts& facts);
// Main thread: the facts as they are now.
LcdOverviewFacts CollectFrontPanelFacts();
