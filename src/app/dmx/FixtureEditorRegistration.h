// The fixture editor's part of the DMX subsystem: window 4 of the registry drawn at step 23 of
// the tool windows pass, the object menu's "Setup" on a fixture, and what the editor asks of
// the stage's fixtures.
#pragma once

#include <functional>

struct FixtureModel;
class Registrar;
class ViewportActor;

// The model a stage fixture uses (null when none); the fixture objects fill it.
std::function<const FixtureModel*(ViewportActor& fixture)>& FixtureModelOfStageFixture();

void RegisterDmxFixtureEditor(Registrar& registrar);
void UnregisterDmxFixtureEditor();
