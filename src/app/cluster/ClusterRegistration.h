// What the cluster subsystem plugs into the program.
#pragma once

class Registrar;
class Vorexa4App;

void RegisterCluster(Registrar& registrar, Vorexa4App& app);
void UnregisterCluster();
