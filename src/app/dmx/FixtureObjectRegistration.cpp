#include "app/dmx/FixtureObjectRegistration.h"

#include "app/DefaultFixture.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/util/FileDialogService.h"
#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "dmx/FixtureEditor.h"
#include "app/dmx/FixtureEditorRegistration.h"
#include "dmx/FixtureLibrary.h"
#include "app/dmx/FixtureRegistration.h"
#include "dmx/FixturePlacementCsv.h"
#include "stage/canvas/CanvasController.h"
#include "stage/objects/FixturePlacement.h"
#include "stage/objects/VFixture.h"
#include "panels/StageObjectCreation.h"
#include "panels/ViewportToolbar.h"

#include <memory>

namespace
{
std::shared_ptr<FileDialogRequester> gCsvRequester;

// The one list of fixture models the menus offer: the toolbar counts it, the add menus list it.
std::vector<FixtureModelEntry> FixtureModelEntries()
{
    std::vector<FixtureModelEntry> entries;
    for (const auto& model : GetFixtureTemplates())
        if (model) entries.push_back({model->templateName, model->filePath});
    return entries;
}

// The one way into the placement import, for the add menu, the drop and the toolbar.
void RequestFixturePlacement(const glm::vec3& point)
{
    FixturePlacementImport* state = GetFixturePlacementImport();
    if (!state) return;
    state->origin[0] = point.x;
    state->origin[1] = point.y;
    state->origin[2] = point.z;
    state->open = true;
}

const FixtureModel* ListedModelAt(const std::string& path)
{
    for (const auto& model : GetFixtureTemplates())
        if (model && model->filePath == path) return model.get();
    return nullptr;
}

void BrowseCsvFile()
{
    ProjectManager* pm = GetProjectManager();
    if (!pm) return;
    if (!gCsvRequester)
    {
        gCsvRequester = std::make_shared<FileDialogRequester>();
        gCsvRequester->Connect([](const FileDialogPaths& paths) {
            if (ProjectManager* now = GetProjectManager()) now->csvFixtureDialogDone.Emit(paths);
        });
    }
    // The filter is ".csv" followed by its upper-case form, split at the dots.
    ShowFileDialogAsync(FileDialog_OpenFiles, gCsvRequester, {"csv", "CSV"}, std::filesystem::path());
}

void BindDialog(ProjectManager& pm)
{
    pm.hooks.drawFixturePlacementDialog = [] {
        FixturePlacementImport* state = GetFixturePlacementImport();
        if (!state || !state->open) return false;
        DrawFixturePlacementImportDialog(*state);
        return true;
    };
}

std::vector<FixturePixelMark> PixelMarks(const ViewportActor& object)
{
    std::vector<FixturePixelMark> marks;
    auto* fixture = dynamic_cast<VFixture*>(const_cast<ViewportActor*>(&object));
    const FixtureModel* model = fixture ? fixture->Model() : nullptr;
    if (!model) return marks;
    for (const FixturePixel& pixel : model->pixels)
    {
        FixturePixelMark mark;
        mark.position = {pixel.x, pixel.y};
        mark.id = pixel.id;
        marks.push_back(mark);
    }
    // The pixels that take part in the DMX order carry the colour they last sampled.
    for (const FixturePixelSample& sample : fixture->Pixels.Pixels())
        if (sample.pixelIndex >= 0 && static_cast<size_t>(sample.pixelIndex) < marks.size())
        {
            marks[static_cast<size_t>(sample.pixelIndex)].hasColour = true;
            marks[static_cast<size_t>(sample.pixelIndex)].colour = sample.colour;
        }
    return marks;
}
}  // namespace

bool HasCsvFixtureDialog() { return static_cast<bool>(GetFixturePlacementDialogHooks().browse); }

void RegisterDmxFixtureObjects(Registrar& registrar)
{
    GetFixtureObjectLinks().defaultModel = []() -> const FixtureModel* {
        const FixtureModel& model = GetDefaultFixtureModel();
        return model.templateName.empty() ? nullptr : &model;
    };
    RegisterFixtureKind();
    // Menus make a fixture upright, as a file's fixture is made, of the model whose file was chosen.
    SetNewStageObjectMaker(ViewportActorType_Fixture,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs& args) -> ViewportActor* {
                               return CreateObject<VFixture>(id, position, ListedModelAt(args.modelPath),
                                                             glm::vec3(1.5707964f, 0.0f, 0.0f));
                           });
    StageCreationHooks& creation = GetStageCreationHooks();
    creation.fixtureModels = &FixtureModelEntries;
    creation.requestFixturePlacement = &RequestFixturePlacement;
    ViewportToolbarHooks& toolbar = GetViewportToolbarHooks();
    toolbar.fixtureModelCount = [] { return static_cast<int>(FixtureModelEntries().size()); };
    toolbar.requestFixturePlacement = [](glm::vec3 point) { RequestFixturePlacement(point); };
    GetCanvasMapsHooks().fixturePixels = &PixelMarks;
    // The fixture editor asks which model a fixture uses ("Setup", a template in use) and has
    // the fixtures of a model it changed rebuild their pixels.
    FixtureModelOfStageFixture() = &FixtureModelOf;
    GetFixtureEditorLinks().markFixturesUsingModel = &RebuildFixturesUsingModel;
    GetFixturePlacementDialogHooks().browse = &BrowseCsvFile;
    if (ProjectManager* pm = GetProjectManager()) BindDialog(*pm);
    // At start-up the project manager is made by its row's first body; this one follows it.
    registrar.Controller(ControllerRow::ProjectManager, [] {
        if (ProjectManager* pm = GetProjectManager()) BindDialog(*pm);
    });
}

void UnregisterDmxFixtureObjects()
{
    if (ProjectManager* pm = GetProjectManager()) pm->hooks.drawFixturePlacementDialog = nullptr;
    GetFixturePlacementDialogHooks().browse = nullptr;
    gCsvRequester.reset();
    GetCanvasMapsHooks().fixturePixels = nullptr;
    GetFixtureEditorLinks().markFixturesUsingModel = nullptr;
    FixtureModelOfStageFixture() = nullptr;
    ViewportToolbarHooks& toolbar = GetViewportToolbarHooks();
    toolbar.fixtureModelCount = nullptr;
    toolbar.requestFixturePlacement = nullptr;
    StageCreationHooks& creation = GetStageCreationHooks();
    creation.fixtureModels = nullptr;
    creation.requestFixturePlacement = nullptr;
    SetNewStageObjectMaker(ViewportActorType_Fixture, nullptr);
    UnregisterFixtureKind();
    GetFixtureObjectLinks().defaultModel = nullptr;
}
