// What the DMX registration plugs in for fixtures on the stage, with the real reader and the
// program's fixtures folder: the menus list the loaded models from one list, the add menu, the
// drop and the toolbar open the one placement import at their point, and the fixture kind's
// makers come and go with the registration.
#include "app/DefaultFixture.h"
#include "app/project/ProjectTestKit.h"
#include "core/util/FileDialogService.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "app/project/FixtureTemplates.h"
#include "core/util/Paths.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "dmx/FixtureEditor.h"
#include "dmx/FixtureLibrary.h"
#include "app/dmx/FixtureEditorRegistration.h"
#include "app/dmx/FixtureObjectRegistration.h"
#include "dmx/FixturePlacementCsv.h"
#include "app/dmx/FixtureRegistration.h"
#include "stage/canvas/CanvasController.h"
#include "stage/StageObjectJson.h"
#include "stage/objects/FixturePlacement.h"
#include "support/FileDialogAnswer.h"
#include "support/TestFolders.h"
#include "panels/StageObjectCreation.h"
#include "panels/ViewportToolbar.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <fstream>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace
{
void RegisterBoth(Registrar& r)
{
    RegisterDmxFixtureParts(r);
    RegisterDmxFixtureObjects(r);
}
void UnregisterBoth()
{
    UnregisterDmxFixtureObjects();
    UnregisterDmxFixtureParts();
}
}  // namespace

TEST(FixtureObjectRegistration, TheMenusShareOneModelListAndOnePlacementImport)
{
    vxtest::ScopedAppFolders apps;
    {
        Registrar registrar;
        registrar.Register(Subsystem_None, RegisterBoth, UnregisterBoth);
        const fs::path folder = GetProgramDataPath() / "fixtures";
        fs::create_directories(folder);
        for (const char* name : {"Bar.xml", "Wash.xml"}) std::ofstream(folder / name) << DefaultFixtureDescription();
        LoadFixtureTemplates();

        // In the list's order (the folder's), by template name and file.
        const std::vector<FixtureModelEntry> models = CurrentFixtureModels();
        ASSERT_EQ(models.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(models[i].name, GetFixtureTemplates()[i]->templateName);
            EXPECT_EQ(fs::path(models[i].path), folder / (models[i].name + ".xml"));
        }
        ASSERT_TRUE(GetViewportToolbarHooks().fixtureModelCount);
        EXPECT_EQ(GetViewportToolbarHooks().fixtureModelCount(), 2);
        EXPECT_TRUE(HasNewStageObjectMaker(ViewportActorType_Fixture));
        EXPECT_TRUE(HasStageObjectMaker(ViewportActorType_Fixture));
        EXPECT_TRUE(GetCanvasMapsHooks().fixturePixels);
        EXPECT_TRUE(GetFixturePlacementDialogHooks().browse);
        EXPECT_TRUE(FixtureModelOfStageFixture());
        EXPECT_TRUE(GetFixtureEditorLinks().markFixturesUsingModel);
        std::vector<std::string> files = FixtureModelFileNames();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"Bar.xml", "Wash.xml"}));

        // The toolbar, then the add menu (or a drop): the one import opens at the last point.
        FixturePlacementImport* state = GetFixturePlacementImport();
        ASSERT_NE(state, nullptr);
        EXPECT_FALSE(state->open);
        GetViewportToolbarHooks().requestFixturePlacement(glm::vec3(4.0f, 0.0f, -2.0f));
        EXPECT_TRUE(state->open);
        EXPECT_FLOAT_EQ(state->origin[0], 4.0f);
        state->open = false;
        GetStageCreationHooks().requestFixturePlacement(glm::vec3(0.5f, 1.0f, 0.25f));
        EXPECT_TRUE(state->open);
        EXPECT_FLOAT_EQ(state->origin[1], 1.0f);
        EXPECT_FLOAT_EQ(state->origin[2], 0.25f);
        ClearFixtureTemplates();
    }
    // Gone with the registration.
    EXPECT_FALSE(HasNewStageObjectMaker(ViewportActorType_Fixture));
    EXPECT_FALSE(HasStageObjectMaker(ViewportActorType_Fixture));
    EXPECT_FALSE(GetViewportToolbarHooks().fixtureModelCount);
    EXPECT_FALSE(GetStageCreationHooks().requestFixturePlacement);
    EXPECT_FALSE(GetCanvasMapsHooks().fixturePixels);
    EXPECT_FALSE(FixtureModelOfStageFixture());
    EXPECT_FALSE(GetFixtureEditorLinks().markFixturesUsingModel);
    EXPECT_EQ(GetFixturePlacementImport(), nullptr);
}

// The placement dialog's browse asks for CSV files in the several-files dialog; the answer comes
// back on the project manager's CSV signal, whose start-up handler gives the first file to the
// placement import as its file.
TEST_F(ProjectTest, TheBrowsedCsvFileBecomesThePlacementsFile)
{
    Registrar registrar;
    registrar.Register(Subsystem_None, RegisterBoth, UnregisterBoth);
    FixturePlacementImport* state = GetFixturePlacementImport();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(GetFixturePlacementDialogHooks().browse);
    const fs::path chosen = folder / "rig.csv";
    WriteFile(chosen, "Xpos;Ypos;Zpos;Xrot;Yrot;Zrot;fixture;startUniverse;startChannel\n");
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    // A cancelled dialog changes nothing; the second answer names two files.
    for (const std::vector<fs::path>& answer : {std::vector<fs::path>{}, std::vector<fs::path>{chosen, folder / "other.csv"}})
    {
        service.PushAnswer(answer);
        GetFixturePlacementDialogHooks().browse();
        vxtest::CollectFileDialogAnswer();
        EXPECT_EQ(state->path, answer.empty() ? fs::path() : chosen) << answer.size();
    }
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 2u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFiles);
    EXPECT_EQ(service.Calls()[0].filters, (std::vector<std::string>{"csv", "CSV"}));
    state->Join();
}

// An edit in the fixture editor reaches the stage through the link the registration binds: the
// fixtures built from the edited model take its new layout at their next update, the fixtures of
// another model keep theirs untouched.
TEST_F(ProjectTest, AnEditedFixtureModelRebuildsOnlyTheStageFixturesOfThatModel)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    Registrar registrar;
    registrar.Register(Subsystem_None, RegisterBoth, UnregisterBoth);
    SceneRoot root;
    SetSceneRoot(&root);
    FixtureEditor editor;
    // A grid of rows x columns, every pixel connected row by row, as the editor's buttons make it.
    auto layOut = [&editor](FixtureModel& model, int rows, int columns) {
        editor.EditFixtureModel(&model);
        model.rows = rows;
        model.columns = columns;
        editor.RebuildFromCounts();
        ASSERT_TRUE(editor.SmartConnect(FixtureSmartOrder::RowsFromLeft));
    };
    // Three models of the template library, as the fixtures folder gives them.
    for (const char* name : {"Wash", "Bar", "Unused"})
    {
        GetFixtureTemplates().push_back(std::make_unique<FixtureModel>());
        GetFixtureTemplates().back()->templateName = name;
    }
    FixtureModel& wash = *GetFixtureTemplates()[0];
    FixtureModel& bar = *GetFixtureTemplates()[1];
    FixtureModel& unused = *GetFixtureTemplates()[2];
    layOut(bar, 1, 4);
    layOut(wash, 1, 2);
    struct Placed
    {
        VFixture* fixture;
        const FixtureModel* model;
    };
    std::vector<Placed> placed;
    for (const FixtureModel* model : {&wash, &bar, &wash})
    {
        auto* fixture = CreateObjectWithNewId<VFixture>(glm::vec3(0.0f), model, glm::vec3(0.0f));
        EXPECT_TRUE(root.AddActor(fixture));
        fixture->UpdateFrame();
        EXPECT_FALSE(fixture->PixelsDirty);
        placed.push_back({fixture, model});
    }
    auto pixelCounts = [&placed] {
        std::vector<size_t> counts;
        for (const Placed& p : placed) counts.push_back(p.fixture->Pixels.Pixels().size());
        return counts;
    };
    EXPECT_EQ(pixelCounts(), (std::vector<size_t>{2, 4, 2}));

    layOut(wash, 3, 5);
    for (const Placed& p : placed) EXPECT_EQ(p.fixture->PixelsDirty, p.model == &wash) << p.model->templateName;
    for (const Placed& p : placed) p.fixture->UpdateFrame();
    EXPECT_EQ(pixelCounts(), (std::vector<size_t>{15, 4, 15}));

    // A model no stage fixture uses, or none, marks nothing.
    layOut(unused, 2, 2);
    MarkFixturesUsingModel(nullptr);
    for (const Placed& p : placed) EXPECT_FALSE(p.fixture->PixelsDirty) << p.model->templateName;

    for (const Placed& p : placed) RemoveObject(p.fixture);
    SetSceneRoot(nullptr);
    ClearFixtureTemplates();
}

// With the registration bound, a fixture that has no model of the library to take (a stored one
// whose model is not loaded while the library is empty, or one made for a file the library does
// not list) takes the program's built-in 4x4 RGB model, says so in the log, is named after it
// and ends its 48 channels where that model's pixels end; the stored model name is kept for
// the next save.
TEST_F(ProjectTest, AFixtureWithoutALibraryModelTakesTheProgramsDefaultModel)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    Registrar registrar;
    registrar.Register(Subsystem_None, RegisterBoth, UnregisterBoth);
    ASSERT_TRUE(CreateDefaultFixtureFile());
    ClearFixtureTemplates();
    const FixtureModel* builtIn = &GetDefaultFixtureModel();
    SceneRoot root;
    SetSceneRoot(&root);
    vxtest::LogCapture log;

    rapidjson::Document stored;
    stored.Parse(R"({"VXId": 910, "VXType": 0, "Type": 6, "Data": {"Fixture": "Gone"}})");
    auto* read = dynamic_cast<VFixture*>(CreateActorFromJson(910, stored));
    auto* made = dynamic_cast<VFixture*>(MakeNewStageObject(ViewportActorType_Fixture, glm::vec3(0.0f),
                                                            NewStageObjectArgs{.modelPath = "/nowhere/Unlisted.xml"}));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Applying default fixture"), 2u) << log.Text();
    EXPECT_EQ(vxtest::CountOf(log.Text(), "\"Gone\" missing. Using default dmx fixture."), 1u) << log.Text();
    for (VFixture* fixture : {read, made})
    {
        EXPECT_EQ(fixture->Model(), builtIn);
        EXPECT_STREQ(fixture->Name.Text(), "Default 4x4RGB Fixture");
        EXPECT_EQ(fixture->StartUniverse.current, 1);
        EXPECT_EQ(fixture->StartChannel.current, 1);
        EXPECT_EQ(fixture->DmxEndAddress(), glm::ivec2(1, 48));
    }
    std::string written;
    JsonWriter w(written);
    w.StartObject();
    read->WriteJson(w);
    w.EndObject();
    EXPECT_NE(written.find(R"("Fixture": "Gone")"), std::string::npos) << written;

    RemoveObject(read);
    RemoveObject(made);
    SetSceneRoot(nullptr);
}
