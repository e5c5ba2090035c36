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
