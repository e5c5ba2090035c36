// The project manager with the variables plugged in as the program registers them: the global
// variables read in their load stage from a real file and written back by a real save.
#include "ProjectTestKit.h"

#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/variables/VFloatVariable.h"
#include "graph/variables/VVariableList.h"
#include "graph/variables/VariablesRegistration.h"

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
    WriteFile(path, "{\"Version\": \"4.0.0-0-g0\",\"Global.Variables\": " + section + "}");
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
