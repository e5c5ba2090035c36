// The built-in 4x4 RGB fixture, written as a fixture file and read back with the reader.
#include "app/DefaultFixture.h"

#include "app/project/FixtureTemplates.h"
#include "support/TestFolders.h"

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

TEST(DefaultFixture, CreatedFromItsFileWithTheFixtureReader)
{
    vxtest::ScopedAppFolders folders;
    const std::filesystem::path folder = folders.DataDir();
    ASSERT_TRUE(CreateDefaultFixtureFile(folder));
    const std::filesystem::path file = folder / "Default 4x4RGB Fixture.xml";
    EXPECT_EQ(vxtest::ReadFile(file), DefaultFixtureDescription());
    EXPECT_EQ(GetDefaultFixtureModel().name, "Default 4x4RGB Fixture");
    EXPECT_EQ(GetDefaultFixtureModel().sourcePath, file);

    // The DMX layer's reader, once set, decides; a rejected file leaves the model empty.
    std::filesystem::path seen;
    SetFixtureModelReader([&](FixtureModel& model) {
        seen = model.sourcePath;
        return false;
    });
    EXPECT_FALSE(CreateDefaultFixtureFile(folder));
    SetFixtureModelReader(nullptr);
    EXPECT_EQ(seen, file);
    EXPECT_TRUE(GetDefaultFixtureModel().name.empty());
    EXPECT_TRUE(GetDefaultFixtureModel().sourcePath.empty());
}
