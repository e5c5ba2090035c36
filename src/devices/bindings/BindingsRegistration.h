// What the OSC and MIDI bindings plug into the program (see BindingsRegistration.cpp).
#pragma once

class Registrar;

void RegisterBindings(Registrar& registrar);
void UnregisterBindings();
