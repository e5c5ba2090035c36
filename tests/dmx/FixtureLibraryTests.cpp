// The template library's file operations on real files: each acts on the model's own file,
// whether that lies in the program's fixtures folder or in a project's, and none reports a
// failure as success.
#include "dmx/FixtureFile.h"
#include "dmx/FixtureLibrary.h"

#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace
{
class FixtureLibraryTest : public ::testing::Test
{
protected:
    void TearDown() override { ClearFixtureTemplates(); }

    // A blank model stored at path and appended to the library.
    FixtureModel* AddStored(const fs::path& path)
    {
        std::unique_ptr<FixtureModel> model(CreateBlankFixtureModel());
        model->SetFilePath(path);
        EXPECT_TRUE(SaveFixtureModelToFile(path, model.get()));
        GetFixtureTemplates().push_back(std::move(model));
        return GetFixtureTemplates().back().get();
    }
    static FixtureModel Read(const fs::path& path)
    {
        FixtureModel model;
        EXPECT_TRUE(LoadFixtureModelFromFile(path, &model)) << path;
        return model;
    }

    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder project;
    vxtest::LogCapture log;
};
}  // namespace

TEST_F(FixtureLibraryTest, NamesAreTakenExactlyAndTheEmptyNameAlways)
{
    AddStored(FixturesFolder() / "Wall.xml");
    EXPECT_TRUE(IsFixtureTemplateNameTaken(""));
    EXPECT_TRUE(IsFixtureTemplateNameTaken("Wall"));
    EXPECT_FALSE(IsFixtureTemplateNameTaken("wall"));
    EXPECT_FALSE(IsFixtureTemplateNameTaken("Wall2"));
}

// A file in the fixtures folder that no template holds (one that did not load, a file being
// written by hand) keeps its name: creating, duplicating or naming a template onto it would
// write over it.
TEST_F(FixtureLibraryTest, ANameWhoseFileIsThereButUnlistedIsTaken)
{
    fs::create_directories(FixturesFolder());
    const std::string kept = "<not yet a fixture";
    const auto write = [&](const fs::path& path) { std::ofstream(path) << kept; };
    const auto text = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    write(FixturesFolder() / "Broken.xml");
    write(FixturesFolder() / "Wall 1.xml");
    FixtureModel* wall = AddStored(FixturesFolder() / "Wall.xml");
    EXPECT_TRUE(IsFixtureTemplateNameTaken("Broken"));
    EXPECT_EQ(CreateFixtureTemplate("Broken"), nullptr);
    // The copy of "Wall" would be "Wall 1", whose file is someone else's.
    EXPECT_EQ(DuplicateFixtureTemplate(*wall), nullptr);
    EXPECT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_EQ(text(FixturesFolder() / "Broken.xml"), kept);
    EXPECT_EQ(text(FixturesFolder() / "Wall 1.xml"), kept);
    // A name with no file and no template stays free.
    EXPECT_FALSE(IsFixtureTemplateNameTaken("Broken2"));
}

TEST_F(FixtureLibraryTest, DiscardReadsTheFileBackIntoTheModel)
{
    FixtureModel* model = AddStored(FixturesFolder() / "Wall.xml");
    model->productName = "edited";
    model->pixels.clear();
    EXPECT_EQ(DiscardFixtureTemplateChanges(model), FixtureDiscardResult::Discarded);
    EXPECT_TRUE(model->productName.empty());
    EXPECT_EQ(model->pixels.size(), 16u);
    EXPECT_TRUE(log.Contains("Changes made to \"Wall\" were discarded"));

    fs::remove(FixturesFolder() / "Wall.xml");
    EXPECT_EQ(DiscardFixtureTemplateChanges(model), FixtureDiscardResult::FileMissing);
}

// A file that is there but cannot be read keeps the edits, and says so instead of claiming
// they were discarded.
TEST_F(FixtureLibraryTest, DiscardOfAnUnreadableFileKeepsTheEditsAndWarns)
{
    FixtureModel* model = AddStored(FixturesFolder() / "Wall.xml");
    std::ofstream(FixturesFolder() / "Wall.xml") << "<fixture><manufacturer>";  // cut short
    model->productName = "edited";
    log.Reset();
    EXPECT_EQ(DiscardFixtureTemplateChanges(model), FixtureDiscardResult::Failed);
    EXPECT_EQ(model->productName, "edited");
    EXPECT_EQ(model->pixels.size(), 16u);
    EXPECT_FALSE(log.Contains("were discarded")) << log.Text();
    EXPECT_TRUE(log.Contains("Changes made to \"Wall\" were kept: its file could not be read")) << log.Text();
}

// A project's model is saved, discarded, renamed and deleted in the project's folder; a
// same-named template of the program stays as it is.
TEST_F(FixtureLibraryTest, AProjectModelIsWorkedOnInItsOwnFile)
{
    const fs::path projectFolder = project / "_Fixtures";
    FixtureModel* global = AddStored(FixturesFolder() / "Ring.xml");
    global->productName = "global";
    ASSERT_TRUE(SaveFixtureTemplate(global));
    FixtureModel* own = AddStored(projectFolder / "Ring.xml");

    own->productName = "project";
    ASSERT_TRUE(SaveFixtureTemplate(own));
    EXPECT_EQ(Read(projectFolder / "Ring.xml").productName, "project");
    EXPECT_EQ(Read(FixturesFolder() / "Ring.xml").productName, "global");
    EXPECT_TRUE(log.Contains("Fixture template \"Ring\" saved"));

    own->productName = "edited";
    EXPECT_EQ(DiscardFixtureTemplateChanges(own), FixtureDiscardResult::Discarded);
    EXPECT_EQ(own->productName, "project");

    ASSERT_TRUE(RenameFixtureTemplate(own, "Halo"));
    EXPECT_EQ(own->FilePath(), projectFolder / "Halo.xml");
    EXPECT_EQ(own->templateName, "Halo");
    EXPECT_TRUE(fs::exists(projectFolder / "Halo.xml"));
    EXPECT_FALSE(fs::exists(projectFolder / "Ring.xml"));
    EXPECT_FALSE(fs::exists(FixturesFolder() / "Halo.xml"));
    EXPECT_TRUE(log.Contains("Fixture template \"Ring\" renamed to \"Halo\""));

    // The program's template of the old name is untouched by the project model's deletion,
    // though it shares that name and is listed first.
    own->templateName = "Ring";  // as a second model of that name would be
    ASSERT_TRUE(DeleteFixtureTemplate(own));
    EXPECT_FALSE(fs::exists(projectFolder / "Halo.xml"));
    EXPECT_TRUE(fs::exists(FixturesFolder() / "Ring.xml"));
    ASSERT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_EQ(GetFixtureTemplates().front().get(), global);
    // A model no longer listed deletes nothing.
    FixtureModel unlisted;
    unlisted.SetFilePath(FixturesFolder() / "Ring.xml");
    EXPECT_FALSE(DeleteFixtureTemplate(&unlisted));
    EXPECT_FALSE(DeleteFixtureTemplate(nullptr));
    EXPECT_TRUE(fs::exists(FixturesFolder() / "Ring.xml"));
}

TEST_F(FixtureLibraryTest, ARenameNeverReplacesAnotherFileAndAcceptsItsOwnName)
{
    FixtureModel* model = AddStored(FixturesFolder() / "Wall.xml");
    std::ofstream(FixturesFolder() / "Other.xml") << "someone's file";
    EXPECT_FALSE(RenameFixtureTemplate(model, "Other"));
    EXPECT_EQ(model->templateName, "Wall");
    EXPECT_TRUE(fs::exists(FixturesFolder() / "Wall.xml"));
    std::ifstream other(FixturesFolder() / "Other.xml");
    std::string text;
    std::getline(other, text);
    EXPECT_EQ(text, "someone's file");
    EXPECT_TRUE(log.Contains("Couldn't rename fixture file ("));
    EXPECT_TRUE(log.Contains("Couldn't rename Fixture template \"Wall\""));

    EXPECT_TRUE(RenameFixtureTemplate(model, "Wall"));
    fs::remove(FixturesFolder() / "Wall.xml");
    EXPECT_FALSE(RenameFixtureTemplate(model, "Gone"));
    EXPECT_EQ(model->templateName, "Wall");
}

TEST_F(FixtureLibraryTest, AFailedSaveIsNotReportedAsSaved)
{
    FixtureModel* model = AddStored(project / "sub" / "Wall.xml");
    fs::remove_all(project / "sub");
    std::ofstream(project / "sub") << "a file where the folder was";
    log.Reset();
    EXPECT_FALSE(SaveFixtureTemplate(model));
    EXPECT_TRUE(log.Contains("Failed to save fixture to file"));
    EXPECT_FALSE(log.Contains("Fixture template \"Wall\" saved"));
}

TEST_F(FixtureLibraryTest, CreateAppendsAndWritesABlankTemplateUnderAFreeName)
{
    FixtureModel* made = CreateFixtureTemplate("Wall");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_EQ(made->FilePath(), FixturesFolder() / "Wall.xml");
    EXPECT_EQ(Read(FixturesFolder() / "Wall.xml").pixels.size(), 16u);
    EXPECT_TRUE(log.Contains("Fixture template \"Wall\" created"));
    for (const std::string& refused : {std::string("Wall"), std::string(), std::string(32, 'x')})
        EXPECT_EQ(CreateFixtureTemplate(refused), nullptr) << refused;
    EXPECT_NE(CreateFixtureTemplate("wall"), nullptr);  // names compare exactly
    EXPECT_NE(CreateFixtureTemplate(std::string(31, 'x')), nullptr);
}

TEST_F(FixtureLibraryTest, DuplicateNumbersTheCopyAfterTheHighestSibling)
{
    FixtureModel* wall = AddStored(FixturesFolder() / "Wall.xml");
    wall->productName = "edited before the copy";
    FixtureModel* copy = DuplicateFixtureTemplate(*wall);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->templateName, "Wall 1");
    EXPECT_EQ(Read(FixturesFolder() / "Wall 1.xml").productName, "edited before the copy");
    AddStored(FixturesFolder() / "Wall 7.xml");
    ASSERT_NE(DuplicateFixtureTemplate(*copy), nullptr);
    EXPECT_EQ(GetFixtureTemplates().back()->templateName, "Wall 8");
    EXPECT_TRUE(log.Contains("Fixture template \"Wall 8\" duplicated"));

    // A name of 31 bytes leaves no room for a number: nothing is made.
    FixtureModel* longName = AddStored(FixturesFolder() / (std::string(31, 'L') + ".xml"));
    const size_t count = GetFixtureTemplates().size();
    EXPECT_EQ(DuplicateFixtureTemplate(*longName), nullptr);
    EXPECT_EQ(GetFixtureTemplates().size(), count);
}
