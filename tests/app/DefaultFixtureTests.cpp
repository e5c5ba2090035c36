// The built-in 4x4 RGB fixture, read with the fixture reader into a model held in memory.
#include "app/DefaultFixture.h"

#include "app/project/FixtureTemplates.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "dmx/FixtureLibrary.h"
#include "support/TestFolders.h"

#include <fstream>
#include <gtest/gtest.h>

TEST(DefaultFixture, DescriptionHoldsTheGridOfSixteenPixels)
{
    const std::string text = DefaultFixtureDescription();
    EXPECT_EQ(text.find('\n'), std::string::npos);  // elements are separated by tabs
    EXPECT_NE(text.find("<name>Default 4x4RGB Fixture</name>\t<shape>grid</shape>"), std::string::npos);
    EXPECT_NE(text.find("<gridrows>4</gridrows>\t<gridcolumns>4</gridcolumns>"), std::string::npos);
    EXPECT_NE(text.find("<pixel i=\"0\">\t<rx>-0.375</rx>\t<ry>-0.375</ry>"), std::string::npos);
    EXPECT_NE(text.find("<pixel i=\"6\">\t<rx>0.125</rx>\t<ry>-0.125</ry>"), std::string::npos);
    EXPECT_NE(text.find("<pixel i=\"15\">\t<rx>0.375</rx>\t<ry>0.375</ry>"), std::string::npos);
    EXPECT_EQ(text.find("<pixel i=\"16\">"), std::string::npos);
    EXPECT_NE(text.find("<order>0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15</order>"), std::string::npos);
}

TEST(DefaultFixture, ReadFromTheBuiltInTextWithoutAFile)
{
    vxtest::ScopedAppFolders folders;
    ASSERT_TRUE(CreateDefaultFixtureFile());
    const FixtureModel& model = GetDefaultFixtureModel();
    EXPECT_EQ(model.templateName, "Default 4x4RGB Fixture");
    EXPECT_EQ(model.productName, "Default 4x4RGB Fixture");
    EXPECT_EQ(model.manufacturerName, "Vorexa");
    EXPECT_EQ(model.rows, 4);
    ASSERT_EQ(model.pixels.size(), 16u);
    EXPECT_EQ(model.pixels[6].x, 0.125f);
    EXPECT_EQ(model.pixels[6].y, -0.125f);
    EXPECT_EQ(model.GetChannelCount(), 48);
    // The model is the program's own: nothing is written for it and the library does not list it.
    EXPECT_TRUE(model.FilePath().empty());
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(folders.DataDir() / "Default 4x4RGB Fixture.xml", ec));
    EXPECT_EQ(FindFixtureTemplate("Default 4x4RGB Fixture"), nullptr);
}

// Support staff read the fixture's creation in remote-support mode; an ordinary run logs nothing
// of it.
TEST(DefaultFixture, TheCreationIsLoggedOnlyInRemoteSupportMode)
{
    vxtest::ScopedAppFolders folders;
    for (const bool support : {false, true})
    {
        vxtest::LogCapture log;
        SetRemoteSupportMode(support);
        ASSERT_TRUE(CreateDefaultFixtureFile());
        SetRemoteSupportMode(false);
        EXPECT_EQ(vxtest::CountOf(log.Text(), "Default fixture file created"), support ? 1u : 0u) << log.Text();
        EXPECT_EQ(vxtest::CountOf(log.Text(), "Failed to create default fixture file"), 0u) << log.Text();
    }
}
