// The process-wide default fixture model (a generic 4x4 RGB panel), built at start-up from a
// built-in description written as a fixture file and read with the fixture-file reader.
#pragma once

#include <filesystem>
#include <string>

struct FixtureModel;

// The built-in description: elements separated by tabs, 16 pixels in a zigzag grid.
std::string DefaultFixtureDescription();

// Writes the description as "Default 4x4RGB Fixture.xml" into folder and reads it into the
// default model. A failure leaves the model empty (as constructed); in remote-support mode
// the outcome is logged under "Fixture". True when the model was read.
bool CreateDefaultFixtureFile(const std::filesystem::path& folder);

// The default model; empty until CreateDefaultFixtureFile succeeded.
const FixtureModel& GetDefaultFixtureModel();
