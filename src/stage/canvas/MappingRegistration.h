// The warp, blend and canvas maps subsystem's one registration file: the undo handlers of the
// warp engine's control-point kind (a recorded point is made again from its JSON, or removed),
// and the canvas maps' controller with its removal listener, its selection set and the undo
// handlers of canvas folders. The canvas maps' per-frame step is declared awaiting until the
// canvas maps window is built. It builds into the stage library with the controller.
#pragma once

#include "core/object/UndoApplier.h"

class Registrar;

void RegisterMapping(Registrar& registrar);
void UnregisterMapping();

// The control-point kind's undo handlers alone, for start-ups and tests that run no registrar.
void RegisterMappingClasses();
void UnregisterMappingClasses();
ObjectUndoHandlers WarpPointUndoHandlers();
ObjectUndoHandlers CanvasFolderUndoHandlers();
