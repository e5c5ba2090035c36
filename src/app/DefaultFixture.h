// The process-wide default fixture model (a generic 4x4 RGB panel), built at start-up from a
// built-in description read with the fixture-file reader (and written out as a fixture file).
#pragma once

#include <filesystem>
#include <string>

struct FixtureModel;

// The built-in description: elements separated by tabs, 16 pixels in a zigzag grid.
std::string DefaultFixtureDescription();

// Reads the description into the default model (its file path "Default 4x4RGB Fixture.xml"
// in folder) and writes it there as a file. A failure leaves the model empty (as constructed); in remote-support mode
// the outcome is logged under "Fixture". True when the model was read.
bool CreateDefaultFixtureFile(const std::filesystem::path& folder);

// The default model; empty until CreateDefaultFixtureFile succeeded.
const FixtureModel& GetDefaultFixtureModel();
