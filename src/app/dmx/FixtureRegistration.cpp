#include "app/dmx/FixtureRegistration.h"

#include "app/project/FixtureTemplates.h"
#include "app/project/ProjectManager.h"
#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "dmx/FixtureFile.h"
#include "dmx/FixtureLibrary.h"
#include "dmx/FixturePlacementCsv.h"

#include <memory>

namespace
{
std::unique_ptr<FixturePlacementImport> gPlacement;

// The file names the CSV rows are matched against, copied for the parse worker.
std::vector<std::string> LoadedModelFileNames()
{
    std::vector<std::string> names;
    for (const auto& model : GetFixtureTemplates()) names.push_back(model->FilePath().filename().string());
    return names;
}

void BindPlacementFile(ProjectManager& pm)
{
    pm.hooks.setCsvFixtureFile = [](const std::filesystem::path& chosen) {
        if (gPlacement) gPlacement->SetFile(chosen, LoadedModelFileNames());
    };
}
}  // namespace

void RegisterDmxFixtureParts(Registrar& registrar)
{
    SetFixtureModelReader([](FixtureModel& model) { return LoadFixtureModelFromFile(model.FilePath(), &model); });
    gPlacement = std::make_unique<FixturePlacementImport>();
    if (ProjectManager* pm = GetProjectManager()) BindPlacementFile(*pm);
    // At start-up the project manager is made by its row's first body; this one follows it.
    registrar.Controller(ControllerRow::ProjectManager, [] {
        if (ProjectManager* pm = GetProjectManager()) BindPlacementFile(*pm);
    });
}

void UnregisterDmxFixtureParts()
{
    if (ProjectManager* pm = GetProjectManager()) pm->hooks.setCsvFixtureFile = nullptr;
    gPlacement.reset();  // joins a running parse
    SetFixtureModelReader(nullptr);
}

FixturePlacementImport* GetFixturePlacementImport() { return gPlacement.get(); }
