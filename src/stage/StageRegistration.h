// The stage core's one registration file: everything subsystem 15 plugs into the program.
// RegisterStage declares the stage-object class for the object model (class test, selection,
// the parent bookkeeping around applied records), the undo handlers of stage objects and object
// folders, the removal listener that tells every stage object, the "Viewport" section, the
// per-frame steps of the stage and the reset steps that empty it. UnregisterStage unbinds them.
#pragma once

class Registrar;

void RegisterStage(Registrar& registrar);
void UnregisterStage();

// The stage-object class alone (core's class test, selection and parent hooks), for start-ups
// and tests that run no registrar.
void RegisterStageClasses();
void UnregisterStageClasses();
