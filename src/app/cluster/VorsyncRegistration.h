// Vorsync's part of the cluster's registration: its controller at its place in the creation
// order, its per-frame, after-draw and shut-down steps, the "Vorsync" section and the seams
// through which playback, the event nodes and the windows read the session.
#pragma once

class Registrar;
class Vorexa4App;
struct VorsyncHost;

void RegisterVorsync(Registrar& r, Vorexa4App& app);
void UnregisterVorsync();

// What the running program gives Vorsync: the application's frame number, sync mode and loop
// phases, the project's rate and SyncGrace, the timelines' playheads, the channel settings.
VorsyncHost ApplicationVorsyncHost(Vorexa4App& app);

// Whether a dropped link to the Primary ends the session, and a machine entry that goes leaves
// it first (for the wiring report).
bool EndSessionWithPrimaryBound();
bool MachineLeavesSessionBound();

// The media nodes' free-run seams: on the Primary a free-running node joins the controller's
// list, on a follower in a session it plays the time the last applied frame carried for it.
void BindFreeRunMedia();
void UnbindFreeRunMedia();
bool FreeRunMediaBound();
