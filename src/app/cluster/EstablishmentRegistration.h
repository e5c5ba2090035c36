// What the cluster's establishment plugs into the program: the role assignment at the end of a
// load, and the sync ports opened again after a Vorsync port change.
#pragma once

class Registrar;

void RegisterEstablishment(Registrar& registrar);
void UnregisterEstablishment();
