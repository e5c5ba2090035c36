// The warp, blend and canvas maps subsystem's one registration file. So far it holds the warp
// engine and its control points: the undo handlers of the control-point kind (a recorded point
// is made again from its JSON, or removed). The canvas maps controller and its per-frame step
// are declared awaiting until the canvas maps are built.
#pragma once

#include "core/object/UndoApplier.h"

class Registrar;

void RegisterMapping(Registrar& registrar);
void UnregisterMapping();

// The control-point kind's undo handlers alone, for start-ups and tests that run no registrar.
void RegisterMappingClasses();
void UnregisterMappingClasses();
ObjectUndoHandlers WarpPointUndoHandlers();
