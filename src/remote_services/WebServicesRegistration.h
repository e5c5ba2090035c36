// What the web-service client plugs into the program; called from the remote subsystem's
// registration.
#pragma once

class Registrar;

void RegisterWebServices(Registrar& registrar);
void UnregisterWebServices();
