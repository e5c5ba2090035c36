// The fixture templates: the process-wide list of fixture models, filled from the program's
// own "fixtures" folder and from the open project's fixture folder. Models are only added.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A fixture model in its default state; the DMX layer reads its XML file into it.
struct FixtureModel
{
    std::filesystem::path sourcePath;  // the file it was read from; unique in the list
    std::string name;                  // the file's stem
    std::string colourOrder = "RGB";
    std::string manufacturer;
    std::string description;
    float panelWidth = 100.0f;
    float panelHeight = 100.0f;
    int customChannelCount = 3;
    int pixelCount = 0;
    int channelCount = 0;
    int lastSetting = 3;
    std::vector<int> pixels;
    std::vector<std::string> channels;

    FixtureModel() = default;
    // Takes the path and the file's stem as the name.
    void SetSource(const std::filesystem::path& path);
};

using FixtureTemplateList = std::vector<std::unique_ptr<FixtureModel>>;
FixtureTemplateList& GetFixtureTemplates();

// The DMX layer's reader of a fixture file; false when the file is rejected. Until it is
// set, a file is taken when it holds an XML element.
void SetFixtureModelReader(std::function<bool(FixtureModel&)> reader);
// Reads model.sourcePath with that reader into model; false when the file is rejected.
bool ReadFixtureModel(FixtureModel& model);

// Loads the program's fixture folder (created when missing; ".xml" files only, case kept)
// and, when a project is set, its "_Fixtures" folder or else "assets/fixtures" (every
// regular file).
void LoadFixtureTemplates();
// The per-file steps; true when a model was appended.
bool LoadProgramFixture(const std::filesystem::directory_entry& entry);
bool LoadProjectFixture(int& counter, const std::filesystem::directory_entry& entry);
