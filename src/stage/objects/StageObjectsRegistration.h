// The stage object kinds: each registers its maker (and its class hooks) here at start-up.
#pragma once

void RegisterStageObjects();
void UnregisterStageObjects();
