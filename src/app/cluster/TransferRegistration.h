// What the project and asset transfer plugs into the program: the project manager's transfer
// folder and file-access test, the assets window's transfer buttons and what the transfer asks
// of the project manager.
#pragma once

class Registrar;

void RegisterTransfer(Registrar& registrar);
void UnregisterTransfer();
