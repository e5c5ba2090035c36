// The warp, blend and canvas maps subsystem's one registration file. So far it holds the warp
// engine and its control points, which need no program steps of their own; the canvas maps
// controller and its per-frame step are declared awaiting until the canvas maps are built.
#pragma once

class Registrar;

void RegisterMapping(Registrar& registrar);
void UnregisterMapping();
