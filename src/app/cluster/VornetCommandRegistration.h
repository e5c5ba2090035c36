// What the cluster's commands and replies read of the application, bound at start-up.
#pragma once

class Registrar;
class Vorexa4App;

void RegisterVornetCommands(Registrar& registrar, Vorexa4App& app);
void UnregisterVornetCommands();
