// A small question about the cluster that low-level code asks; answered through the
// application hooks.
#pragma once

// Shows the local machine's colour on the front-panel display, when one is attached.
void PushMachineColourToDisplay();
