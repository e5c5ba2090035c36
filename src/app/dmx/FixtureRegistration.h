// The fixture parts of the DMX subsystem: the fixture-file reader the project manager loads
// templates with, and the fixture placement import's file.
#pragma once

class FixturePlacementImport;
class Registrar;

void RegisterDmxFixtureParts(Registrar& registrar);
void UnregisterDmxFixtureParts();
// The placement import's state while the subsystem is registered; nullptr otherwise.
FixturePlacementImport* GetFixturePlacementImport();
