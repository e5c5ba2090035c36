// The establishment's state machines step here once they exist; until then there is nothing
// to step.
#include "cluster/VornetController.h"

void VornetController::StepRoleAssignment() {}
void VornetController::StepEstablishment() {}
