// A video screen whose opacity mask is a global texture variable, inside the real application
// run headless: saved and opened again, the screen still takes its mask from the variable,
// although the stage is read some load stages before the global variables are.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "app/project/SaveAndReopenApp.h"
#include "core/object/MasterObjectList.h"
#include "stage/SceneRoot.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/StageQueries.h"
#include "stage/objects/VVideoScreen.h"
#include "support/TestFolders.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class MaskVariableApp : public vxtest::SaveAndReopenApp
{
public:
    uint32_t variableId = 0;
    // After the second load: the screen's mask variable (0 for none) and its mask switch.
    uint32_t loadedMaskVariable = 0;
    bool loadedMaskOn = false;

protected:
    bool OnFirstOpen(ProjectManager&) override
    {
        VVariableList* globals = GetGlobalVariableList();
        VVariableSubList* group = globals ? globals->CreateSubList("Masks") : nullptr;
        if (!group) return false;
        auto* matte = CreateObjectWithNewId<VTextureVariable>(group);
        matte->Name.SetText("matte");
        group->Vars.items.push_back(matte);
        variableId = matte->VXId();
        auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 64),
                                                          VideoScreenShape_Flat);
        if (!AddStageObject(screen)) return false;
        screen->TranMask.SetSilently(true);
        screen->TranMaskVar.SetSilently(matte);
        return true;
    }
    void OnSecondOpen(ProjectManager&) override
    {
        std::vector<ViewportActor*> screens;
        CollectActorsOfTypes(screens, {ViewportActorType_VideoScreen});
        if (auto* screen = screens.size() == 1 ? dynamic_cast<VVideoScreen*>(screens[0]) : nullptr)
        {
            loadedMaskOn = screen->TranMask.current;
            loadedMaskVariable = screen->TranMaskVar.current ? screen->TranMaskVar.current->VXId() : 0;
        }
    }
};
}  // namespace

TEST(ScreenMaskVariableLoad, AScreenMaskedByAGlobalTextureVariableKeepsItsMaskThroughSaveAndOpen)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    MaskVariableApp app;
    EXPECT_EQ(app.RunOn(folders.Folder().Path(), "Masked.vx", R"({"Version": "4.0.0-dev"})", "VXRunShDataMaskVariable"), 0);
    ASSERT_TRUE(app.done) << "the second load never finished";
    ASSERT_NE(app.variableId, 0u);
    EXPECT_NE(app.savedText.find("\"TranMaskVar\": " + std::to_string(app.variableId)), std::string::npos)
        << "the save names the variable";
    EXPECT_TRUE(app.loadedMaskOn);
    EXPECT_EQ(app.loadedMaskVariable, app.variableId) << "the screen's mask variable after the load";
}
