// The fixture placement CSV: line parsing with its number rules, the preview against the loaded
// model files, and the parse worker that the import owns and joins.
#include "dmx/FixturePlacementCsv.h"

#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(FixturePlacementCsv, ALineGivesPositionRotationModelAndAddress)
{
    FixturePlacementRow row;
    ASSERT_TRUE(ParseFixturePlacementLine("1;2;3;10;20;30;Generic 4x4 RGB.xml;1;1", ';', row));
    EXPECT_EQ(row.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_NEAR(row.rotation[1], 20.0 * M_PI / 180.0, 1e-6);
    EXPECT_EQ(row.fixture, "Generic 4x4 RGB.xml");
    EXPECT_EQ(row.key, "Generic 4x4 RGB");
    EXPECT_EQ(row.universe, 1);
    EXPECT_EQ(row.channel, 1);

    ASSERT_TRUE(ParseFixturePlacementLine("\"0\",\" 1\",,0,0,0,\"NoDot\",1.9,-0.5", ',', row));
    EXPECT_EQ(row.position, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(row.key, "NoDot");
    EXPECT_EQ(row.universe, 1);
    EXPECT_EQ(row.channel, -1);
}

TEST(FixturePlacementCsv, LinesThatAreNotNineReadableNumbersAreRefused)
{
    struct Case
    {
        const char* line;
        char delimiter;
        const char* fault;
    };
    const Case cases[] = {
        {"1;2;3;10;20;30;Generic 4x4 RGB.xml;1;1", ',', "1 fields where 9 are expected"},
        {"", ',', "1 fields where 9 are expected"},
        {"2.5 ,0,0,0,0,0,a.xml,1,1", ',', "\"Xpos\" is not a number"},
        {"0,0,0,0,0,x,a.xml,1,1", ',', "\"Zrot\" is not a number"},
        // Numbers past the range of a float, or of a universe or channel, are refused rather
        // than wrapped or turned into infinities.
        {"1e999,0,0,0,0,0,a.xml,1,1", ',', "\"Xpos\" is out of range"},
        {"0,0,1e39,0,0,0,a.xml,1,1", ',', "\"Zpos\" is out of range"},
        {"0,0,0,0,0,0,a.xml,4294967296,1", ',', "\"startUniverse\" is out of range"},
        {"0,0,0,0,0,0,a.xml,1,-3000000000", ',', "\"startChannel\" is out of range"},
        {"0,0,0,0,0,0,a.xml,1,nan", ',', "\"startChannel\" is out of range"},
    };
    for (const Case& c : cases)
    {
        FixturePlacementRow row;
        std::string fault;
        EXPECT_FALSE(ParseFixturePlacementLine(c.line, c.delimiter, row, &fault)) << c.line;
        EXPECT_EQ(fault, c.fault) << c.line;
    }
}

TEST(FixturePlacementCsv, ThePreviewCountsFoundAndMissingModelsAndLogsEachRefusedLine)
{
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    const fs::path file = folder / "placement.csv";
    std::ofstream(file, std::ios::binary) << "Xpos;Ypos;Zpos;Xrot;Yrot;Zrot;fixture;startUniverse;startChannel\r\n"
                                             "1;2;3;10;20;30;Generic 4x4 RGB.xml;1;1\r\n"
                                             "\r\n"
                                             "0;0;0;0;0;0;Foo.xml;1;1\r\n"
                                             "0;0;0;0;0;0;Foo.xml;2;1\r\n"
                                             "0;0;1e999;0;0;0;Foo.xml;2;1\r\n";
    const std::vector<std::string> lines = ReadFixturePlacementLines(file);
    ASSERT_EQ(lines.size(), 5u);
    const FixturePlacementPreview preview = PreviewFixturePlacement(lines, ';', {"Generic 4x4 RGB.xml"});
    EXPECT_EQ(preview.parseErrors, 2);
    EXPECT_EQ(preview.found, (std::map<std::string, int>{{"Generic 4x4 RGB", 1}}));
    EXPECT_EQ(preview.missing, (std::map<std::string, int>{{"Foo", 2}}));
    EXPECT_TRUE(log.Contains("Line 3 skipped: 1 fields where 9 are expected"));
    EXPECT_TRUE(log.Contains("Line 6 skipped: \"Zpos\" is out of range"));
}

TEST(FixturePlacementCsv, AnOversizedFileIsRefusedUnread)
{
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    {
        std::ofstream out(folder / "big.csv", std::ios::binary);
        out << "header\n" << std::string(kFixturePlacementMaxBytes, '1');
    }
    EXPECT_TRUE(ReadFixturePlacementLines(folder / "big.csv").empty());
    EXPECT_TRUE(log.Contains("larger than a fixture placement can be"));
    EXPECT_TRUE(ReadFixturePlacementLines(folder.Path()).empty());  // a folder is no file
}

// The worker belongs to the import: a second request waits its turn, the destructor joins it,
// and it parses the model names it was handed even when the library is released meanwhile.
TEST(FixturePlacementCsv, TheParseWorkerIsOwnedAndJoined)
{
    vxtest::TempFolder folder;
    vxtest::LogCapture log;
    const fs::path file = folder / "p.csv";
    std::ofstream(file) << "h\n0,0,0,0,0,0,A.xml,1,1\n0,0,0,0,0,0,B.xml,1,1\n";
    {
        FixturePlacementImport import;
        std::vector<std::string> names{"A.xml"};
        import.SetFile(file, names);
        names.clear();
        import.Join();
        EXPECT_FALSE(import.Busy());
        FixturePlacementPreview preview = import.Preview();
        EXPECT_EQ(preview.found, (std::map<std::string, int>{{"A", 1}}));
        EXPECT_EQ(preview.missing, (std::map<std::string, int>{{"B", 1}}));

        // No file: the sample row, when the sample is shown; else nothing to import.
        import.path = folder / "none.csv";
        import.showSample = true;
        import.sampleRow = "1,2,3,10,20,30,A.xml,1,1";
        ASSERT_TRUE(import.RequestParse({"A.xml"}));
        import.Join();
        EXPECT_EQ(import.Preview().found, (std::map<std::string, int>{{"A", 1}}));
        import.showSample = false;
        ASSERT_TRUE(import.RequestParse({}));
        import.Join();
        EXPECT_TRUE(import.Preview().found.empty());
        EXPECT_TRUE(log.Contains("Nothing to import"));

        import.path = file;
        import.RequestParse({"A.xml"});
        // Leaving the scope with a parse possibly running joins it.
    }
}
