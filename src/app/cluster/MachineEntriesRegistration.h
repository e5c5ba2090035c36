// The machine entries and their connections as the program uses them: the machine list is the
// program's list of machines, "VornetNodes" is written and read from it, and the entries'
// connections are kept up on every device frame and closed at shut-down.
#pragma once

#include <string>

class Registrar;
class Vorexa4App;
class VornetController;
struct LaunchOptions;

void RegisterMachineEntries(Registrar& registrar, Vorexa4App& app);
void UnregisterMachineEntries();
// Whether the machine list is the program's list of machines, and whether the device frame
// keeps the entries' connections up (the wiring report shows both).
bool MachineEntriesPublished();
bool MachineConnectionsKeptUp();
// Whether the link that tells the program its Primary's link came up is bound (Vorsync's
// registration answers for the one that tells it the link ended).
bool ConnectedToPrimaryLinkBound();

// The undo side of making and removing machine entries (object kind 11): the entry a record
// holds read back into the list, or removed from it.
struct ObjectUndoHandlers;
ObjectUndoHandlers MachineEntryUndoHandlers();

// What the upkeep asks of the rest of the program: the outputs an Editor gives up.
void BindUpkeepHooks(VornetController& controller);

// The role this machine starts in: a follower with -secondary (which turns the cluster on),
// else the Primary. Set after the cluster's controller exists.
void SetStartupRole(const LaunchOptions& launch);

// The address the local entry takes at start-up: 127.0.0.1 (saved outputs and run-on lists
// name it), or the dotted IPv4 address given with -nic.
std::string LocalStartupAddress(const LaunchOptions& launch);
