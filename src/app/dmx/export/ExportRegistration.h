// What the DMX personality exports plug into the program: the layer window's DMX section, the
// openers of the GDTF export overview, and the finishing of the export workers.
#pragma once

class Registrar;
class VLayer;

void RegisterDmxExports(Registrar& registrar);
void UnregisterDmxExports();

// The layer window's "Export PDF": warns when the layer has nothing in DMX, does nothing while
// a sheet is being written, else copies the layer and starts the worker. True when it started.
bool StartPersonalityPdfExport(VLayer* layer);
