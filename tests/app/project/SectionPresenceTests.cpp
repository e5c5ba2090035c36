// A project member whose owner says it has nothing to write is left out of the file, also when
// the file it was read from held it; once the owner has something again it is written.
#include "ProjectTestKit.h"
#include "core/util/JsonWriter.h"
#include "pjlink/PJLinkController.h"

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

// The PJLink member written into the project file and read back through the project's own
// writer and reader: a password whose characters equal the scramble key's at the same places
// scrambles to zero characters, and it comes back whole.
TEST_F(ProjectTest, APJLinkPasswordThatScramblesToZeroCharactersSurvivesTheFile)
{
    PJLinkController written;
    written.searchAddress = "127.0.0.9";
    const std::string key = written.Settings().scrambleKey;
    const std::string password = key.substr(0, 3) + "pw" + key.substr(5, 1);
    auto p = std::make_shared<PJLinkProjector>();
    p->ipAddress = "127.0.0.2";
    p->name = "Left wall";
    p->password = password;
    written.AddProjector(p);
    pm->RegisterSectionWriter("PJLink", [&written](JsonWriter& w, bool) { written.WriteJson(w); },
                              [&written] { return written.HasSection(); });
    vxtest::TempFolder folder;
    const fs::path file = folder.Path() / "Show.vx";
    WriteFile(file, pm->BuildProjectText(false));

    PJLinkController read;
    read.port = 0;
    read.searchAddress = "127.0.0.9";
    pm->RegisterSectionReader("PJLink", [&read](const JsonValue& section) { read.ReadJson(section); });
    pm->RequestOpenProjectFile(file);
    RunUntilIdle();
    const auto listed = read.Projectors();
    ASSERT_EQ(listed.size(), 1u) << ReadFile(file);
    EXPECT_EQ(listed.front()->name, "Left wall");
    EXPECT_EQ(listed.front()->password, password);
    read.ClearProjectors();
}
