// The fixture placement import's stage side: the pass that puts one fixture on the stage for
// every usable row of the CSV file, all under a new fixture placement, as one undo step; and
// the modal dialog "Import Fixture placement" that previews the file and starts that pass.
#pragma once

#include <functional>
#include <string>
#include <vector>

class FixturePlacementImport;
class ViewportActor;

// What the dialog asks of the program: the file dialog for the CSV file.
struct FixturePlacementDialogHooks
{
    std::function<void()> browse;
};
FixturePlacementDialogHooks& GetFixturePlacementDialogHooks();

// The file names of the loaded fixture models, which the CSV rows name.
std::vector<std::string> FixtureModelFileNames();

// The import: waits for a running preview parse, then reads the file (or the sample row) and
// creates the fixtures and their placement in one undo step (joining a step the caller has
// open). The placement is made even when no row made a fixture. Null when there was nothing
// to import ("Nothing to import" is logged). The preview is emptied.
ViewportActor* ImportFixturePlacement(FixturePlacementImport& state);

// The dialog, drawn every frame while state.open is set.
void DrawFixturePlacementImportDialog(FixturePlacementImport& state);
