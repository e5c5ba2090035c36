// What the handling of received cluster commands plugs into the program: the project manager,
// the asset presence check and the sender of relayed object events.
#pragma once

class Registrar;
class Vorexa4App;

void RegisterVornetCommandHandlers(Registrar& registrar, Vorexa4App& app);
void UnregisterVornetCommandHandlers();
