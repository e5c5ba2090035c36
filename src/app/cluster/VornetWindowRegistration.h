// What the cluster window plugs into the program: its body at window row 28 and what it asks
// of the project manager, the panels, the stage and the preferences.
#pragma once

class Registrar;
class Vorexa4App;

void RegisterVornetWindow(Registrar& registrar, Vorexa4App& app);
void UnregisterVornetWindow();
// What the window's cluster switch does once flipped: with the cluster now off, the outputs of
// other machines are unmapped; on or off, the workload is worked out again.
void UnmapOutputsForClusterSwitch();
// The top status bar's machine button opens this machine's quick settings. Bound by
// RegisterVornetWindow.
void BindClusterQuickSettings();
