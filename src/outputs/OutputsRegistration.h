// The video outputs subsystem's one registration file. So far it holds the content areas and
// their owners: RegisterOutputs declares the undo handlers of the area kind (an area record
// names its owner by hash, and the owner rebuilds or removes the area) and installs how a
// stage object's content override reads the object's override settings. The output objects,
// the output maps and their windows, sections and steps come with the outputs.
#pragma once

#include "core/object/UndoApplier.h"

class Registrar;

void RegisterOutputs(Registrar& registrar);
void UnregisterOutputs();

// The area classes alone (their undo handlers and the override reader), for start-ups and tests that run no registrar.
void RegisterOutputClasses();
void UnregisterOutputClasses();

// The undo handlers of the area kind, for both ways of registering.
ObjectUndoHandlers ContentAreaUndoHandlers();
