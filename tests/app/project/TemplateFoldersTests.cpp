#include "app/project/LayerTemplates.h"
#include "app/project/TemplateFolders.h"
#include "app/project/TemplateTestFiles.h"
#include "app/project/ProjectTestKit.h"
#include "core/util/LogCapture.h"
#include "support/SmallFileSystem.h"
#include "support/TestFolders.h"
#include "support/ThreadSyscallFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Runs work on a thread of its own on which the kernel refuses every rename that may replace a
// file (rename, renameat, renameat2 without flags) as busy, the way a file another program
// holds open refuses it on some systems; renames that never replace, links and removals go on.
// The filter ends with the thread. False when this machine cannot filter a thread's calls.
bool RunWithReplacingRenamesRefused(const std::function<void()>& work)
{
#if defined(__x86_64__)
    constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EBUSY & SECCOMP_RET_DATA);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rename, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // renameat2's flags, its fifth argument: 0 replaces.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 4 * sizeof(__u64)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return vxtest::RunWithSyscallFilter(program, static_cast<unsigned short>(sizeof(program) / sizeof(program[0])), work);
#else
    (void)work;
    return false;
#endif
}

std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TemplateFoldersTest : public ProjectTest
{
protected:
    // Fresh program-data folders per test (made before the base's SetUp starts the manager).
    vxtest::ScopedAppFolders apps;
    vxtest::TempFolder drops;
};

TEST_F(TemplateFoldersTest, FoldersLieUnderTheProgramData)
{
    EXPECT_EQ(TemplatesFolder(), apps.DataDir() / "templates");
    EXPECT_EQ(StockTemplatesFolder(), apps.DataDir() / "templates" / "stock");
    EXPECT_EQ(UserTemplatesFolder(), apps.DataDir() / "templates" / "user");
    // The manager's start-up loaded the templates, which made both folders.
    EXPECT_TRUE(fs::is_directory(UserTemplatesFolder()));
}

TEST_F(TemplateFoldersTest, DropOfTwoWithOneExistingReplacesItCopiesBothAndReloadsOnce)
{
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", R"({"Old":1})");
    vxtest::WriteTemplate(drops / "A.lay", R"({"New":1})");
    vxtest::WriteTemplate(drops / "B.lay", R"({"New":2})");
    vxtest::LogCapture log;

    EXPECT_EQ(CopyTemplatesToUserFolder({drops / "A.lay", drops / "B.lay"}, pm.get()), 2);

    EXPECT_EQ(vxtest::CountOf(log.Text(), "Replacing A.lay\""), 1u);
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Replacing"), 1u);
    EXPECT_TRUE(log.Contains("2 new template/s"));
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "A.lay"), R"({"New":1})");
    EXPECT_TRUE(fs::exists(UserTemplatesFolder() / "B.lay"));
    ASSERT_EQ(pm->Notifications().size(), 1u);
    EXPECT_EQ(pm->Notifications()[0].level, 3);
    EXPECT_EQ(pm->Notifications()[0].text, "2 new template/s");
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Starting to load layer templates..."), 1u);
    EXPECT_EQ(GetLayerTemplates().size(), 2u);
}

TEST_F(TemplateFoldersTest, MissingUserFolderIgnoresTheDropSilently)
{
    fs::remove_all(UserTemplatesFolder());
    vxtest::WriteTemplate(drops / "A.lay", "{}");
    vxtest::LogCapture log;
    EXPECT_EQ(CopyTemplatesToUserFolder({drops / "A.lay"}, pm.get()), 0);
    EXPECT_FALSE(fs::exists(UserTemplatesFolder()));
    EXPECT_EQ(log.Text(), "");
    EXPECT_TRUE(pm->Notifications().empty());
}

TEST_F(TemplateFoldersTest, DropOfATemplateFromTheUserFolderItselfKeepsIt)
{
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", R"({"Mine":1})");
    vxtest::LogCapture log;
    EXPECT_EQ(CopyTemplatesToUserFolder({UserTemplatesFolder() / "A.lay"}, pm.get()), 0);
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "A.lay"), R"({"Mine":1})");
    EXPECT_FALSE(log.Contains("Replacing"));
}

TEST_F(TemplateFoldersTest, ReplacementWhoseOldCopyCannotBeRemovedIsNotCopied)
{
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", R"({"Old":1})");
    vxtest::WriteTemplate(drops / "A.lay", R"({"New":1})");
    vxtest::UndeletableFile locked(UserTemplatesFolder() / "A.lay");
    if (!locked.Active()) GTEST_SKIP() << "this file system cannot keep a file from being deleted";
    vxtest::LogCapture log;
    EXPECT_EQ(CopyTemplatesToUserFolder({drops / "A.lay"}, pm.get()), 0);
    EXPECT_TRUE(log.Contains("Replacing A.lay\""));
    EXPECT_TRUE(log.Contains("Failed to delete file"));
    EXPECT_FALSE(log.Contains("new template/s"));
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "A.lay"), R"({"Old":1})");
    EXPECT_TRUE(pm->Notifications().empty());
}

// The user folder's disk has room for the old template but not for the dropped one: the drop
// fails with its copy message and the user's own template is still there, whole; nothing half
// written is left beside it.
TEST_F(TemplateFoldersTest, AReplacementThatCannotBeWrittenKeepsTheOldTemplate)
{
    vxtest::SmallFileSystem disk(1u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    fs::remove_all(UserTemplatesFolder());
    fs::create_directories(disk / "user");
    fs::create_symlink(disk / "user", UserTemplatesFolder());
    const std::string old = R"({"Old":")" + std::string(32u << 10, 'o') + R"("})";
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", old);
    vxtest::WriteTemplate(drops / "A.lay", R"({"New":")" + std::string(128u << 10, 'n') + R"("})");
    ASSERT_TRUE(disk.Fill(8u << 10));
    vxtest::LogCapture log;

    EXPECT_EQ(CopyTemplatesToUserFolder({drops / "A.lay"}, pm.get()), 0);

    EXPECT_TRUE(log.Contains("Replacing A.lay\""));
    EXPECT_TRUE(log.Contains("Failed to copy file")) << log.Text();
    EXPECT_FALSE(log.Contains("new template/s"));
    const std::string kept = vxtest::ReadFile(UserTemplatesFolder() / "A.lay");
    EXPECT_TRUE(kept == old) << "the user's template holds " << kept.size() << " bytes, not its " << old.size();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk / "user")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"A.lay"});
    EXPECT_TRUE(pm->Notifications().empty());
    disk.Free();
}

// The dropped copy cannot take the old template's name (a rename over it refused): the user's
// template is still there under its name, whole, and nothing else is left beside it.
TEST_F(TemplateFoldersTest, AReplacementThatCannotTakeTheOldNameKeepsTheOldTemplate)
{
    struct Case
    {
        const char* name;
        bool refused;
        int copied;
        const char* endsAs;
    };
    for (const Case& c : {Case{"the rename over the old one is refused", true, 0, R"({"Old":1})"},
                          Case{"the rename goes through", false, 1, R"({"New":1})"}})
    {
        SCOPED_TRACE(c.name);
        vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", R"({"Old":1})");
        vxtest::WriteTemplate(drops / "A.lay", R"({"New":1})");
        vxtest::LogCapture log;
        int copied = -1;
        const auto drop = [&] { copied = CopyTemplatesToUserFolder({drops / "A.lay"}, nullptr); };
        if (c.refused)
        {
            if (!RunWithReplacingRenamesRefused(drop)) GTEST_SKIP() << "this machine cannot refuse a thread's renames";
        }
        else
            drop();
        EXPECT_EQ(copied, c.copied);
        EXPECT_TRUE(log.Contains("Replacing A.lay\""));
        EXPECT_EQ(log.Contains("Failed to move file"), c.refused) << log.Text();
        ASSERT_TRUE(fs::exists(UserTemplatesFolder() / "A.lay"));
        EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "A.lay"), c.endsAs);
        EXPECT_EQ(NamesIn(UserTemplatesFolder()), std::vector<std::string>{"A.lay"});
    }
}

struct LegacyCase
{
    const char* file;
    const char* json;
    bool staysInTemplates;
    const char* endsInUserAs;  // nullptr: nothing of it reaches the user folder
};

TEST_F(TemplateFoldersTest, LegacyFilesMoveOrGoOrStay)
{
    const LegacyCase cases[] = {
        {"UserOne.lay", R"({"Stock":false,"Nodes":[]})", false, "UserOne.lay"},
        {"Other.lay", R"({"Stock":"yes"})", false, "Other.lay"},
        {"StockOne.lay", R"({"Stock":true})", false, nullptr},
        {"NoFlag.lay", R"({"Nodes":[]})", false, nullptr},
        {"Broken.lay", R"({"Stock":false)", true, nullptr},
        {"Array.lay", R"([1,2])", true, nullptr},
        // Older versions wrote upper-case names: those are templates too.
        {"Upper.LAY", R"({"Stock":false})", false, "Upper.LAY"},
        {"UpperStock.LAY", R"({"Stock":true})", false, nullptr},
        // A mix of cases the loader would pass over arrives under ".lay".
        {"Mixed.Lay", R"({"Stock":false})", false, "Mixed.lay"},
        {"readme.txt", R"({"Stock":false})", true, nullptr},
    };
    for (const LegacyCase& c : cases) vxtest::WriteTemplate(TemplatesFolder() / c.file, c.json);
    vxtest::LogCapture log;

    pm->LoadLayerTemplates();

    for (const LegacyCase& c : cases)
    {
        EXPECT_EQ(fs::exists(TemplatesFolder() / c.file), c.staysInTemplates) << c.file;
        if (c.endsInUserAs)
            EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / c.endsInUserAs), c.json) << c.file;
        else
            EXPECT_FALSE(fs::exists(UserTemplatesFolder() / c.file)) << c.file;
    }
    EXPECT_TRUE(log.Contains("Transfered template \"UserOne.lay\" to user folder."));
    EXPECT_TRUE(log.Contains("Transfered template \"Upper.LAY\" to user folder."));
    EXPECT_TRUE(log.Contains("Transfered template \"Mixed.Lay\" to user folder as \"Mixed.lay\"."));
    EXPECT_TRUE(log.Contains("Failed to parse template file \"" + (TemplatesFolder() / "Broken.lay").string() + "\"."));
    EXPECT_TRUE(log.Contains("Failed to parse template file \"" + (TemplatesFolder() / "Array.lay").string() + "\"."));
    EXPECT_FALSE(log.Contains("Failed to delete old templates"));
    // The moved ones are loaded from the user folder right away.
    EXPECT_EQ(GetLayerTemplates().size(), 4u);

    // Files left alone are examined again at the next load.
    log.Reset();
    pm->LoadLayerTemplates();
    EXPECT_TRUE(log.Contains("Broken.lay"));
    EXPECT_FALSE(log.Contains("Transfered"));
}

struct TakenNameCase
{
    const char* legacy;                   // the old layout's file, a user template
    std::vector<const char*> userHas;     // files already in the user folder
    std::vector<const char*> stockHas;    // stock templates
    const char* movedAs;                  // where the legacy template must end up
};

TEST_F(TemplateFoldersTest, ALegacyUserTemplateNeverReplacesATemplateOfItsNameAndMovesUnderAFreeOne)
{
    const TakenNameCase cases[] = {
        {"A.lay", {"A.lay"}, {}, "A (2).lay"},
        {"B.lay", {"B.lay", "B (2).lay"}, {}, "B (3).lay"},
        {"C.LAY", {"C.LAY"}, {}, "C (2).LAY"},
        // A user template named like a stock one is never offered: the move avoids that name.
        {"Intro.lay", {}, {"Intro.lay"}, "Intro (2).lay"},
        {"Outro.LAY", {}, {"Outro.lay"}, "Outro (2).LAY"},
    };
    auto mine = [](const std::string& name) { return R"({"Stock":false,"Mine":")" + name + R"("})"; };
    auto legacy = [](const std::string& name) { return R"({"Stock":false,"Legacy":")" + name + R"("})"; };
    for (const TakenNameCase& c : cases)
    {
        for (const char* u : c.userHas) vxtest::WriteTemplate(UserTemplatesFolder() / u, mine(u));
        for (const char* s : c.stockHas) vxtest::WriteTemplate(StockTemplatesFolder() / s, R"({"Stock":true})");
        vxtest::WriteTemplate(TemplatesFolder() / c.legacy, legacy(c.legacy));
    }
    vxtest::LogCapture log;

    pm->LoadLayerTemplates();

    for (const TakenNameCase& c : cases)
    {
        EXPECT_FALSE(fs::exists(TemplatesFolder() / c.legacy)) << c.legacy;
        // The user's own files are untouched, and the old one sits beside them.
        for (const char* u : c.userHas) EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / u), mine(u)) << u;
        EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / c.movedAs), legacy(c.legacy)) << c.legacy;
        EXPECT_TRUE(log.Contains(std::string("Transfered template \"") + c.legacy + "\" to user folder as \"" +
                                 c.movedAs + "\", since \"" + c.legacy + "\" is taken there."))
            << log.Text();
        const fs::path moved = fs::path(c.movedAs);
        const bool offered = std::any_of(GetLayerTemplates().begin(), GetLayerTemplates().end(), [&](const auto& t) {
            return !t->stock && t->name == moved.stem().string();
        });
        EXPECT_TRUE(offered) << c.movedAs;
    }
    EXPECT_FALSE(log.Contains("was not loaded because a stock layer template"));
}

TEST_F(TemplateFoldersTest, FailedMoveKeepsTheFileForTheNextLoad)
{
    fs::remove_all(UserTemplatesFolder());
    // The user folder's name is taken by a file: the move cannot succeed.
    vxtest::WriteFile(UserTemplatesFolder(), "not a folder");
    vxtest::WriteTemplate(TemplatesFolder() / "A.lay", R"({"Stock":false})");
    vxtest::LogCapture log;
    pm->LoadLayerTemplates();
    EXPECT_TRUE(log.Contains("Template \"A.lay\" could not be transfered. "));
    EXPECT_TRUE(fs::exists(TemplatesFolder() / "A.lay"));
}

TEST_F(TemplateFoldersTest, FailedRemovalIsReportedOnceWithTheReasonAndTheFlagCleared)
{
    vxtest::WriteTemplate(TemplatesFolder() / "Old.lay", R"({"Stock":true})");
    vxtest::WriteTemplate(TemplatesFolder() / "Gone.lay", R"({})");
    vxtest::UndeletableFile locked(TemplatesFolder() / "Old.lay");
    if (!locked.Active()) GTEST_SKIP() << "this file system cannot keep a file from being deleted";
    vxtest::LogCapture log;

    pm->LoadLayerTemplates();

    EXPECT_TRUE(fs::exists(TemplatesFolder() / "Old.lay"));
    EXPECT_FALSE(fs::exists(TemplatesFolder() / "Gone.lay"));  // processing went on
    const std::string reason = std::error_code(EPERM, std::generic_category()).message();
    const std::string readOnly = std::error_code(EACCES, std::generic_category()).message();
    EXPECT_TRUE(log.Contains("Failed to delete old templates. Error message: \"" + reason + "\".") ||
                log.Contains("Failed to delete old templates. Error message: \"" + readOnly + "\"."))
        << log.Text();
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Failed to delete old templates"), 1u);
    EXPECT_FALSE(pm->oldTemplateDeleteFailed);
    EXPECT_TRUE(pm->oldTemplateDeleteError.empty());
    EXPECT_TRUE(log.Contains("Starting to load layer templates..."));
}
}
// The first load after an older version: the old layout had no "user" folder. A user template
// left in "templates" moves into a "user" folder made for it and is offered at once beside the
// stock ones, rather than failing to move for want of the folder until a later load.
TEST_F(TemplateFoldersTest, ALegacyUserTemplateMovesIntoAUserFolderMadeForIt)
{
    fs::remove_all(UserTemplatesFolder());
    vxtest::WriteTemplate(StockTemplatesFolder() / "Stock.lay", R"({"Stock":true})");
    vxtest::WriteTemplate(TemplatesFolder() / "Mine.lay", R"({"Stock":false})");
    vxtest::LogCapture log;

    pm->LoadLayerTemplates();

    EXPECT_FALSE(fs::exists(TemplatesFolder() / "Mine.lay"));
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "Mine.lay"), R"({"Stock":false})");
    EXPECT_TRUE(log.Contains("Transfered template \"Mine.lay\" to user folder.")) << log.Text();
    EXPECT_FALSE(log.Contains("could not be transfered"));
    const bool offered = std::any_of(GetLayerTemplates().begin(), GetLayerTemplates().end(),
                                     [](const auto& t) { return !t->stock && t->name == "Mine"; });
    EXPECT_TRUE(offered);
}

