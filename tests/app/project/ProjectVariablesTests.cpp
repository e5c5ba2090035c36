// The project manager with the variables plugged in as the program registers them: the global
// variables read in their load stage from a real file and written back by a real save.
#include "ProjectTestKit.h"

#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VariablesRegistration.h"

#include <rapidjson/document.h>

namespace fs = std::filesystem;

class ProjectVariablesTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Run(ControllerRow::GlobalVariables);
        pm->AdoptRegistrations(*registrar);
    }
    void TearDown() override
    {
        DestroyGlobalVariableList();
        ProjectTest::TearDown();
        registrar.reset();
    }
    std::unique_ptr<Registrar> registrar;
    vxtest::TempFolder folder;
};

TEST_F(ProjectVariablesTest, TheGlobalVariablesOfAFileAreReadAndSavedByTheList)
{
    const std::string section = ReadFile(fs::path(VX_TEST_DATA_DIR) / "graph/variables/GlobalCurrent.json");
    fs::path path = folder / "vars.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\",\"Global.Variables\": " + section + "}");
    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_FALSE(pm->IsLoading());
    VVariableList* list = GetGlobalVariableList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GroupList().size(), 2u);
    auto* level = dynamic_cast<VFloatVariable*>(list->FindVariable("Master level"));
    ASSERT_NE(level, nullptr);
    level->SetValue(4.0f, true);

    ASSERT_TRUE(pm->SaveProject(false));
    rapidjson::Document saved;
    const std::string text = ReadFile(path);
    saved.Parse(text.c_str());
    ASSERT_FALSE(saved.HasParseError());
    rapidjson::Document expected;
    expected.Parse(section.c_str());
    expected["Variables"][0]["Vars"][0]["Data"]["SrcData"]["Value"].SetDouble(4.0);
    EXPECT_TRUE(saved["Global.Variables"] == expected) << text;
}

TEST_F(ProjectVariablesTest, ANewProjectHasOnlyTheCustomGroup)
{
    GetGlobalVariableList()->AddVariableOfType(GetGlobalVariableList()->GroupList()[0], VariableType_Float);
    pm->ClearProject();
    VVariableList* list = GetGlobalVariableList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GroupList().size(), 1u);
    EXPECT_EQ(list->GroupList()[0]->VXId(), kGlobalCustomGroupId);
    EXPECT_TRUE(list->GroupList()[0]->Variables().empty());
}

// Transform, Resolution, Camera properties, Texture, CVMat and array variables in a real project
// file: opened and saved they are written as they were read, and saving the saved file again
// gives the same text byte for byte.
TEST_F(ProjectVariablesTest, EveryVariableKindIsSavedAsReadAndASecondSaveIsTheSameText)
{
    const std::string section = ReadFile(fs::path(VX_TEST_DATA_DIR) / "graph/variables/GlobalNewKinds.json");
    ASSERT_FALSE(section.empty());
    fs::path path = folder / "kinds.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0\",\"Global.Variables\": " + section + "}");
    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_FALSE(pm->IsLoading());
    ASSERT_NE(GetGlobalVariableList()->FindVariable("Place"), nullptr);
    ASSERT_TRUE(pm->SaveProject(false));
    const std::string first = ReadFile(path);
    rapidjson::Document saved;
    saved.Parse(first.c_str());
    ASSERT_FALSE(saved.HasParseError());
    rapidjson::Document expected;
    expected.Parse(section.c_str());
    EXPECT_TRUE(saved["Global.Variables"] == expected) << first;

    pm->RequestOpenProjectFile(path);
    RunUntilIdle();
    ASSERT_FALSE(pm->IsLoading());
    ASSERT_TRUE(pm->SaveProject(false));
    EXPECT_EQ(ReadFile(path), first);
}
