// The program's registrations in one place: which subsystems are built into this program, in
// the order their registration functions run, and the table of every seam through which a
// lower library calls a higher one, with its owner.
#pragma once

#include "core/wiring/WiringCheck.h"

#include <vector>

class ProjectManager;
class Registrar;
class Vorexa4App;

// Runs every built subsystem's registration function, in subsystem order.
void RegisterSubsystems(Registrar& registrar, Vorexa4App& app);
// Every seam of the program, bound or awaiting its owner.
const std::vector<SeamRow>& ProgramSeams();

// Hooks whose unset state is the program's own behaviour, so nothing binds them in the running
// program: the clocks that tests step instead of sleeping, the thread starters they hold, the
// pictures of the test implementations of absent vendor libraries, and the handlers and senders
// a test puts in place of the program's own path. Each line names the hook and what runs while
// it is unset.
struct DefaultedHook
{
    const char* name;  // "VornetController.nowNs"
    const char* whenUnset;
};
const std::vector<DefaultedHook>& ProgramDefaultedHooks();
