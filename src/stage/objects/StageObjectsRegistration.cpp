#include "stage/objects/StageObjectsRegistration.h"

#include "stage/objects/VThrower.h"

void RegisterStageObjects()
{
    RegisterThrowerKind();
}

void UnregisterStageObjects()
{
    UnregisterThrowerKind();
}
