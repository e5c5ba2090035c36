// A project member whose owner says it has nothing to write is left out of the file, also when
// the file it was read from held it; once the owner has something again it is written.
#include "ProjectTestKit.h"
#include "core/util/JsonWriter.h"

namespace fs = std::filesystem;

TEST_F(ProjectTest, AMemberWithNothingToWriteIsLeftOutOfTheFile)
{
    bool present = false;
    int reads = 0;
    pm->RegisterSectionReader("PJLink", [&](const JsonValue&) { ++reads; });
    pm->RegisterSectionWriter("PJLink", [](JsonWriter& w, bool) { w.RawValue(R"({"projectors": []})"); },
                              [&present] { return present; });
    vxtest::TempFolder folder;
    const fs::path file = folder.Path() / "Show.vx";
    WriteFile(file, R"({"Version": "4.5.2-0-g0000000", "VersionTag": 202205301300, "PJLink": {"projectors": [{"ipAddress": "10.1.1.1"}]}})");
    pm->RequestOpenProjectFile(file);
    RunUntilIdle();
    ASSERT_EQ(reads, 1);
    EXPECT_EQ(pm->BuildProjectText(false).find("\"PJLink\""), std::string::npos);
    present = true;
    EXPECT_NE(pm->BuildProjectText(false).find(R"("PJLink": {"projectors": []})"), std::string::npos);
}
