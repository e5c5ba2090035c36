// The fixture editor as the start-up plugs it in: TOOLS > "Fixture editor" opens the editor's
// own window (registry window 4, drawn at step 23 of the tool windows pass), and the object
// menu's "Setup" on a fixture opens it on that fixture's model.
#include "MenuBarTestKit.h"

#include "core/object/MasterObjectList.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "app/dmx/DmxRegistration.h"
#include "dmx/FixtureEditor.h"
#include "app/dmx/FixtureEditorRegistration.h"
#include "dmx/FixtureLibrary.h"
#include "stage/ViewportActor.h"
#include "support/TestFolders.h"
#include "stage/ObjectsWindow.h"
#include "panels/ViewportMouse.h"
#include "treemenus/TreeMenuHooks.h"

namespace
{
class FixtureEditorWindowTest : public MenuBarTest
{
protected:
    void TearDown() override
    {
        FixtureModelOfStageFixture() = nullptr;
        ClearFixtureTemplates();
        MenuBarTest::TearDown();
    }
    vxtest::ScopedAppFolders folders;
};
}  // namespace

TEST_F(FixtureEditorWindowTest, ToolsMenuOpensItAndSetupShowsTheFixturesModel)
{
    FixtureModel* first = CreateFixtureTemplate("First");
    FixtureModel* second = CreateFixtureTemplate("Second");
    ASSERT_TRUE(first && second);
    {
        Registrar registrar;
        registrar.Register(Subsystem_Dmx, RegisterDmx, UnregisterDmx);
        ASSERT_TRUE(registrar.Run(ControllerRow::DmxController));
        FixtureEditor* editor = GetFixtureEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(RegistryEntry(4)->window, editor);
        EXPECT_EQ(editor->Model(), first);

        ASSERT_TRUE(Choose("TOOLS", "Fixture editor"));
        EXPECT_TRUE(editor->open);
        Frames(2);
        EXPECT_NE(ImGui::FindWindowByName("FIXTURE EDITOR"), nullptr);
        editor->open = false;
        Frames(2);

        // "Setup" on a fixture: the editor opens on the library model the fixture uses.
        auto* fixture = CreateObjectWithNewId<ViewportActor>(glm::vec3(0.0f), glm::vec3(1.0f));
        fixture->Type = ViewportActorType_Fixture;
        FixtureModelOfStageFixture() = [second](ViewportActor&) -> const FixtureModel* { return second; };
        ASSERT_TRUE(static_cast<bool>(GetObjectTreeMenuHooks().showFixtureModel));
        GetObjectTreeMenuHooks().showFixtureModel(*fixture);
        EXPECT_EQ(editor->Model(), second);
        EXPECT_TRUE(editor->open);
        Frames(2);
        EXPECT_NE(ImGui::FindWindowByName("FIXTURE EDITOR"), nullptr);

        // A model that is no library model opens nothing new.
        FixtureModel stray;
        stray.filePath = "/nowhere/stray.xml";
        FixtureModelOfStageFixture() = [&stray](ViewportActor&) -> const FixtureModel* { return &stray; };
        GetObjectTreeMenuHooks().showFixtureModel(*fixture);
        EXPECT_EQ(editor->Model(), second);
    }
    // Unregistered, the registry window is its own again and Setup has no editor.
    EXPECT_EQ(GetFixtureEditor(), nullptr);
    EXPECT_NE(RegistryEntry(4)->window, nullptr);
    EXPECT_FALSE(static_cast<bool>(GetObjectTreeMenuHooks().showFixtureModel));
}

// The editor of the one selected object: a fixture opens the fixture editor on its model, the
// same as a double click on it in the viewport; with two objects selected nothing opens.
TEST_F(FixtureEditorWindowTest, TheSelectedFixturesEditorIsTheFixtureEditorOnItsModel)
{
    CreateFixtureTemplate("First");
    FixtureModel* second = CreateFixtureTemplate("Second");
    ASSERT_NE(second, nullptr);
    Registrar registrar;
    registrar.Register(Subsystem_Dmx, RegisterDmx, UnregisterDmx);
    ASSERT_TRUE(registrar.Run(ControllerRow::DmxController));
    FixtureEditor* editor = GetFixtureEditor();
    ASSERT_NE(editor, nullptr);
    auto* fixture = CreateObjectWithNewId<ViewportActor>(glm::vec3(0.0f), glm::vec3(1.0f));
    fixture->Type = ViewportActorType_Fixture;
    auto* other = CreateObjectWithNewId<ViewportActor>(glm::vec3(1.0f), glm::vec3(1.0f));
    other->Type = ViewportActorType_Fixture;
    FixtureModelOfStageFixture() = [second](ViewportActor&) -> const FixtureModel* { return second; };
    ObjectsWindow& objects = GetObjectsWindow();

    objects.ClearSelection();
    objects.SelectActor(fixture, false, false);
    objects.SelectActor(other, false, false);
    OpenSelectedObjectEditor();
    EXPECT_FALSE(editor->open) << "two selected objects open nothing";
    EXPECT_NE(editor->Model(), second);

    objects.ClearSelection();
    objects.SelectActor(fixture, false, false);
    OpenSelectedObjectEditor();
    EXPECT_TRUE(editor->open);
    EXPECT_EQ(editor->Model(), second);
    Frames(2);
    EXPECT_NE(ImGui::FindWindowByName("FIXTURE EDITOR"), nullptr);
    objects.ClearSelection();
    RemoveObject(fixture);
    RemoveObject(other);
}
