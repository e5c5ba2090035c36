// The process-wide default fixture model (a generic 4x4 RGB panel), built at start-up from a
// built-in description read with the fixture-file reader; no file is written.
#pragma once

#include <string>

struct FixtureModel;

// The built-in description: elements separated by tabs, 16 pixels in a zigzag grid.
std::string DefaultFixtureDescription();

// The name of the default model ("Default 4x4RGB Fixture"), which fixtures store.
inline constexpr const char* kDefaultFixtureName = "Default 4x4RGB Fixture";

// Reads the description into the default model. A failure leaves the model empty (as
// constructed); in remote-support mode the outcome is logged under "Fixture". True when the
// model was read.
bool CreateDefaultFixtureFile();

// The default model; empty until CreateDefaultFixtureFile succeeded.
const FixtureModel& GetDefaultFixtureModel();
