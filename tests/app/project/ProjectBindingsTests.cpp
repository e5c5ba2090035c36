// The "OSC" and "MIDIIn" sections through the real project manager: written by a save, read
// at their load stages after the global variables so that the bindings find their variables
// again, emptied and given the default master bindings by the project reset, and written back
// byte for byte by a second save.
#include "ProjectTestKit.h"

#include "app/project/ProjectTimelines.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/bindings/BindingsRegistrar.h"
#include "devices/bindings/MIDIController.h"
#include "devices/bindings/OSCController.h"
#include "catalogue/NodeCatalogue.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"

#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace
{
// Holds the registrations and the two controllers for one test. The controllers are plain pointers
// obtained from global getters, so the fixture never deletes them.
class ProjectBindingsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the steps below already use pm.
        ProjectTest::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        // The registrar stays a member because pm adopts it by reference; TearDown resets it only
        // after the timelines are unbound.
        registrar = bindtest::BindingsRegistrar();
        pm->AdoptRegistrations(*registrar);
        BindTimelinesToProject(*pm);
        osc = GetOSCController();
        midi = GetMIDIController();
    }
    // Undoes SetUp with the base class last, since unbinding the timelines still needs pm.
    void TearDown() override
    {
        UnbindTimelinesFromProject(*pm);
        registrar.reset();
        FreeNodeCatalogue();
        ProjectTest::TearDown();
    }
    // The request is only queued here; RunUntilIdle carries it out and four more updates follow
    // before loading must be over. A failed ASSERT leaves only this helper, so the calling test
    // goes on.
    void Open(const fs::path& path)
    {
        pm->RequestOpenProjectFile(path);
        RunUntilIdle();
        for (int i = 0; i < 4; ++i) pm->Update();
        ASSERT_FALSE(pm->IsLoading());
    }
    // Adds to the first group of the global list, so that group must exist. The sources are a bit
    // mask, which lets one variable take both OSC and MIDI.
    VVariable* AddGlobal(int32_t type, const char* name, int32_t sources)
    {
        VVariableList* list = GetGlobalVariableList();
        VVariable* v = list->AddVariableOfType(list->GroupList()[0], type);
        v->Name.SetText(name);
        v->InputSource.SetSilently(sources);
        return v;
    }

    std::unique_ptr<Registrar> registrar;
    OSCController* osc = nullptr;
    MIDIController* midi = nullptr;
};
} // namespace

TEST_F(ProjectBindingsTest, BindingsAreSavedReadBackOntoTheirVariablesAndSavedAgainByteForByte)
{
    const fs::path path = folder / "bindings.vx";
    // The file has no "OSC" section, so the two master bindings checked below can't have been read
    // from it.
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0000000\"}");
    Open(path);
    ASSERT_NE(osc, nullptr);
    ASSERT_EQ(osc->MasterBindings.size(), 2u) << "the reset gives the default master bindings";

    VVariable* level = AddGlobal(VariableType_Float, "level", InputSource_Osc | InputSource_Midi);
    VVariable* pos = AddGlobal(VariableType_Vec3, "pos", InputSource_Osc);
    // One OSC binding for the float plus three for the Vec3 makes 4. MIDI gets 1, as only "level"
    // has that source. Item 1 is therefore the first one belonging to "pos".
    ASSERT_EQ(osc->Regenerate(), 4);
    ASSERT_EQ(midi->Regenerate(), 1);
    osc->Bindings.Items()[1]->Address.SetSilently("/custom/x");
    osc->Bindings.Items()[1]->Regenerate.SetSilently(false);
    osc->MasterBindings[0]->Address.SetSilently("/fade");
    osc->ControlEnable.SetSilently(true);
    midi->Bindings.Items()[0]->Control.SetSilently(20);
    const uint32_t levelId = level->VXId(), posId = pos->VXId();

    ASSERT_TRUE(pm->SaveProject(false));
    const std::string first = ReadFile(path);
    rapidjson::Document saved;
    saved.Parse(first.c_str());
    ASSERT_FALSE(saved.HasParseError()) << first;
    ASSERT_TRUE(saved.HasMember("OSC") && saved["OSC"].IsObject()) << first;
    const auto& section = saved["OSC"];
    ASSERT_TRUE(section["Table"].IsArray());
    EXPECT_EQ(section["Table"].Size(), 4u);
    EXPECT_TRUE(section["Control.Enable"].GetBool());
    // The dots are part of the flat key names, not steps into nested objects.
    EXPECT_EQ(std::string(section["Control.Master"][0]["Address.root"].GetString()), "/fade");
    // A row names its variable by object id; row 0 is for "level" and rows 1 to 3 are for "pos".
    EXPECT_EQ(section["Table"][1]["Variable"].GetUint(), posId);
    ASSERT_TRUE(saved["MIDIIn"]["Table"].IsArray());
    EXPECT_EQ(saved["MIDIIn"]["Table"][0]["Control"].GetInt(), 20);
    EXPECT_EQ(saved["MIDIIn"]["Table"][0]["Variable"].GetUint(), levelId);
    // "OSC" comes just before "MIDIIn".
    EXPECT_LT(first.find("\"OSC\""), first.find("\"MIDIIn\""));

    Open(path);
    ASSERT_EQ(osc->Bindings.Size(), 4u);
    // A non-null pointer shows that the saved id was resolved to a variable of the reloaded
    // project.
    for (const OscBinding* b : osc->Bindings.Items()) EXPECT_NE(b->Variable.current, nullptr) << b->Address.current;
    EXPECT_EQ(osc->Bindings.Items()[1]->Address.current, "/custom/x");
    EXPECT_FALSE(osc->Bindings.Items()[1]->Regenerate.current);
    EXPECT_TRUE(osc->ControlEnable.current);
    // Still 2 and not 4: the loaded master bindings don't pile up on the defaults.
    ASSERT_EQ(osc->MasterBindings.size(), 2u);
    EXPECT_EQ(osc->MasterBindings[0]->Address.current, "/fade");
    ASSERT_EQ(midi->Bindings.Size(), 1u);
    EXPECT_EQ(midi->Bindings.Items()[0]->Control.current, 20);
    ASSERT_NE(midi->Bindings.Items()[0]->Variable.current, nullptr);
    EXPECT_STREQ(midi->Bindings.Items()[0]->Variable.current->NameText(), "level");

    ASSERT_TRUE(pm->SaveProject(false));
    // Equal text also means the ids and the row order survived the load.
    EXPECT_EQ(ReadFile(path), first);

    // A new project has no bindings, control off and the two default master bindings.
    pm->ClearProject();
    EXPECT_EQ(osc->Bindings.Size(), 0u);
    EXPECT_EQ(midi->Bindings.Size(), 0u);
    EXPECT_FALSE(osc->ControlEnable.current);
    ASSERT_EQ(osc->MasterBindings.size(), 2u);
    EXPECT_EQ(osc->MasterBindings[0]->VXId(), kMasterFadeBindingId);
    EXPECT_EQ(osc->MasterBindings[1]->Address.current, kMasterVolumeAddress);
}
