// Two small questions about the stage and the cluster that low-level code asks; answered
// through the application hooks.
#pragma once

// Projectors on the stage (stage objects of type 4).
int CountProjectors();
// Shows the local machine's colour on the front-panel display, when one is attached.
void PushMachineColourToDisplay();
