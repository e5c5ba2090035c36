// What the cluster's run-on assignment plugs into the program: the assets window's "Run on"
// cell and the asset's "Run on" section, and the conversion of older machine lists at the end
// of a load. Main thread.
#pragma once

class Registrar;
class VAsset;

void RegisterRunOn(Registrar& registrar);
void UnregisterRunOn();

// The "Run on" cell of an asset row: the summary of where the asset runs, one line per machine
// while the row is expanded.
void DrawAssetRunOnCell(VAsset& asset);
// With the cluster enabled, the asset's "Run on" section for this machine's cluster; a change
// of its list is one undoable edit of the asset's machine names, and the asset's presence state
// follows it. True when something changed.
bool DrawAssetRunOnSection(VAsset& asset);
// The run-on lists of every stage object, every device of the scene and every layer of every
// timeline, as older projects wrote them (machines by name), in the current form (machines by
// data address); silently.
void ConvertLegacyMachineLists();
