// The fixture file: one XML document per fixture model. The reader takes files from outside
// the program, so it checks everything it takes and changes the model only when the whole
// file was read; the writer prints the layout the reader expects.
#pragma once

#include "dmx/FixtureModel.h"

#include <cstddef>
#include <filesystem>
#include <string>

// Bounds of a fixture file. Real fixtures hold a few hundred pixels; the bounds keep a hostile
// file from taking the memory or the channel count of the whole program.
inline constexpr std::size_t kFixtureFileMaxBytes = 16u << 20;
inline constexpr std::size_t kFixtureMaxPixels = 65536;
inline constexpr std::size_t kFixtureMaxCustomBytes = 32;

// Reads a fixture-file text into the model. False, with one warning line under "Fixture" that
// names source and the fault, for text that is not well-formed XML, lacks an element the model
// needs, or holds a value outside the bounds; the model is then unchanged. DMX order entries
// that name no pixel, or a pixel a second time, are dropped with a warning.
bool ReadFixtureModelXml(const std::string& text, FixtureModel* model, const std::string& source = "fixture");
// Reads the whole file; false for a null model, an unreadable file or a rejected text.
bool LoadFixtureModelFromFile(const std::filesystem::path& path, FixtureModel* model);

// The fixture-file text of the model.
std::string WriteFixtureModelXml(const FixtureModel& model);
// The program's own fixtures folder: <program data>/fixtures.
std::filesystem::path FixturesFolder();
// Writes the model under the template name into the program's fixtures folder; the model's
// file path and template name are not changed (callers set them first).
bool SaveFixtureModel(const std::string& templateName, FixtureModel* model);
// Writes the model to the given file (its folder made when missing). Sets stored on success.
bool SaveFixtureModelToFile(const std::filesystem::path& path, FixtureModel* model);
