// The cluster's per-frame step and its leaving at shut-down, plugged into the program: the
// "cluster takeover" update row (with the interfaces of the preferences applied on its first
// frame, once the adapters are known), the warnings it hands the viewport, the "Vornet stop"
// shut-down row and the Preferences window's interface choice and cluster restart.
#pragma once

class Registrar;
class Vorexa4App;

void RegisterFrameStep(Registrar& r, Vorexa4App& app);
void UnregisterFrameStep();
// The Preferences window's cluster links: the interface choice and the restart on a new
// discovery group or port. Bound by RegisterFrameStep.
void BindPreferencesClusterLinks();
