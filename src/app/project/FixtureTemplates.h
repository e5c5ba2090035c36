// The fixture templates: the process-wide list of fixture models, filled from the program's
// own "fixtures" folder and from the open project's fixture folder.
#pragma once

#include "dmx/FixtureLibrary.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The list and its models are the DMX subsystem's (dmx/FixtureLibrary.h); the project manager
// fills the list here.

// The DMX subsystem's reader of a fixture file; false when the file is rejected. Until it is
// set no file is taken.
void SetFixtureModelReader(std::function<bool(FixtureModel&)> reader);
bool HasFixtureModelReader();
// Reads the model's file path with that reader into model; false when the file is rejected.
bool ReadFixtureModel(FixtureModel& model);

// Loads the program's fixture folder (created when missing; ".xml" files only, case kept)
// and, when a project is set, its "_Fixtures" folder or else "assets/fixtures" (every
// regular file).
void LoadFixtureTemplates();
// The per-file steps; true when a model was appended.
bool LoadProgramFixture(const std::filesystem::directory_entry& entry);
bool LoadProjectFixture(int& counter, const std::filesystem::directory_entry& entry);
