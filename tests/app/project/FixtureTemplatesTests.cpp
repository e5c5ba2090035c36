#include "app/project/FixtureTemplates.h"
#include "app/DefaultFixture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "app/dmx/FixtureRegistration.h"
#include "core/util/LogCapture.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"
#include "ProjectTestKit.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
void WriteFixture(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << DefaultFixtureDescription();
}

bool Listed(const fs::path& p)
{
    for (const auto& m : GetFixtureTemplates())
        if (m->FilePath() == p) return true;
    return false;
}

class FixtureTemplatesTest : public ::testing::Test
{
protected:
    // The program's own reader, bound as its registration binds it.
    void SetUp() override { registrar.Register(Subsystem_None, RegisterDmxFixtureParts, UnregisterDmxFixtureParts); }
    void TearDown() override
    {
        SetCurrentProjectPath({});
        ClearFixtureTemplates();
    }
    Registrar registrar;
    vxtest::ScopedAppFolders apps;
    vxtest::TempFolder project;
};

TEST_F(FixtureTemplatesTest, ProgramFolderTakesXmlOnlyAndTwiceAddsNothing)
{
    fs::path programFolder = GetProgramDataPath() / "fixtures";
    WriteFixture(programFolder / "Wash.xml");
    WriteFixture(programFolder / "Spot.XML");
    std::ofstream(programFolder / "Broken.xml") << "not xml";
    // A well-formed file that is no fixture is refused as well.
    std::ofstream(programFolder / "Other.xml") << "<Fixture Name=\"x\"/>";
    vxtest::LogCapture log;
    LoadFixtureTemplates();
    size_t count = GetFixtureTemplates().size();
    EXPECT_TRUE(Listed(programFolder / "Wash.xml"));
    EXPECT_FALSE(Listed(programFolder / "Spot.XML"));
    EXPECT_FALSE(Listed(programFolder / "Other.xml"));
    EXPECT_TRUE(log.Contains("Failed to load fixture from"));
    LoadFixtureTemplates();
    EXPECT_EQ(GetFixtureTemplates().size(), count);
}

TEST_F(FixtureTemplatesTest, ProgramFolderIsCreatedWhenMissing)
{
    LoadFixtureTemplates();
    EXPECT_TRUE(fs::is_directory(GetProgramDataPath() / "fixtures"));
}

TEST_F(FixtureTemplatesTest, ProjectFolderReadsEveryFilePreferringUnderscoreFixtures)
{
    SetCurrentProjectPath(project / "Gala.vx");
    WriteFixture(project / "_Fixtures" / "Spot.XML");
    WriteFixture(project / "assets" / "fixtures" / "Other.xml");
    vxtest::LogCapture log;
    LoadFixtureTemplates();
    EXPECT_TRUE(Listed(project / "_Fixtures" / "Spot.XML"));
    EXPECT_FALSE(Listed(project / "assets" / "fixtures" / "Other.xml"));
    EXPECT_TRUE(log.Contains("Finished loading project fixture. 1 fixtures loaded."));

    fs::remove_all(project / "_Fixtures");
    LoadFixtureTemplates();
    EXPECT_TRUE(Listed(project / "assets" / "fixtures" / "Other.xml"));
    // Models are never removed, even when their files are gone.
    EXPECT_TRUE(Listed(project / "_Fixtures" / "Spot.XML"));
}

TEST_F(FixtureTemplatesTest, NoProjectMeansNoProjectFixtures)
{
    // Folders relative to the working folder are not searched while no project is set.
    fs::path cwd = fs::current_path();
    fs::current_path(project.Path());
    WriteFixture(project / "_Fixtures" / "Stray.xml");
    LoadFixtureTemplates();
    fs::current_path(cwd);
    for (const auto& m : GetFixtureTemplates()) EXPECT_NE(m->templateName, "Stray");
}

// A project's own fixture models leave the list with the project: the next project (a new one,
// or another file) lists the program's models and its own, never the last project's, and the
// program's models are there again after every reset.
class FixtureTemplatesAcrossProjectsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        registrar.Register(Subsystem_None, RegisterDmxFixtureParts, UnregisterDmxFixtureParts);
        ProjectTest::SetUp();
    }
    void TearDown() override
    {
        ProjectTest::TearDown();
        ClearFixtureTemplates();
    }
    fs::path MakeProject(const std::string& name, const std::string& fixture)
    {
        const fs::path file = folder / name / (name + ".vx");
        fs::create_directories(file.parent_path());
        WriteFile(file, "{\"Version\": \"4.5.2-0-g0\"}");
        WriteFixture(file.parent_path() / "_Fixtures" / (fixture + ".xml"));
        return file;
    }
    Registrar registrar;
    vxtest::ScopedAppFolders apps;
};

TEST_F(FixtureTemplatesAcrossProjectsTest, AProjectsOwnModelsGoWithItAndTheProgramsStay)
{
    const fs::path program = GetProgramDataPath() / "fixtures" / "House.xml";
    WriteFixture(program);
    const fs::path gala = MakeProject("Gala", "GalaBar");
    const fs::path tour = MakeProject("Tour", "TourPanel");
    const fs::path galaModel = gala.parent_path() / "_Fixtures" / "GalaBar.xml";
    const fs::path tourModel = tour.parent_path() / "_Fixtures" / "TourPanel.xml";

    pm->RequestOpenProject(gala);
    RunUntilIdle();
    ASSERT_EQ(CurrentProjectPath(), gala);
    EXPECT_TRUE(Listed(program));
    EXPECT_TRUE(Listed(galaModel));

    pm->RequestOpenProject(tour);
    RunUntilIdle();
    ASSERT_EQ(CurrentProjectPath(), tour);
    EXPECT_TRUE(Listed(program));
    EXPECT_TRUE(Listed(tourModel));
    EXPECT_FALSE(Listed(galaModel)) << "the last project's model stayed listed";

    pm->exitImportState = 1;  // "New project"
    RunUntilIdle();
    EXPECT_TRUE(CurrentProjectPath().empty());
    EXPECT_TRUE(Listed(program)) << "the program's models must be listed again after the reset";
    EXPECT_FALSE(Listed(tourModel));
}
}
