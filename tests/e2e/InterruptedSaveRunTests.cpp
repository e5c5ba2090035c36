// The built program killed in the middle of its saves. In a network namespace of the run's own
// a stand-in Primary on 127.0.0.3 links to the program (-secondary on 127.0.0.2) and asks it to
// save, one save after another, each save writing the project file and its snapshot of a fixed
// name (which every save replaces). The program is killed (SIGKILL) at a moment drawn at random
// once its saves have begun, fifty times, and after each kill the project file and the snapshot
// are read: each is the old text or one whole text the program wrote, never a torn or mixed
// file, the snapshot that an earlier run left is never lost, and the temporary files of the
// interrupted saves do not pile up.
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"

#include "platform/OutsideJson.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The member the program keeps as it found it (it knows no section of that name): large, so
// that each save spends its time writing.
constexpr size_t kBulkBytes = 3u << 20;

std::string BulkText()
{
    std::string text;
    text.reserve(kBulkBytes);
    for (size_t i = 0; text.size() < kBulkBytes; ++i) text += "line " + std::to_string(i) + " of the kept text;";
    text.resize(kBulkBytes);
    return text;
}

// A file the program wrote whole: a JSON document of its version holding the kept text unchanged.
bool WholeSave(const std::string& text, const std::string& bulk, std::string& why)
{
    rapidjson::Document doc;
    vxplatform::JsonParseFailure failure;
    if (!vxplatform::ParseOutsideJson(doc, text, &failure))
    {
        why = "not whole JSON (" + failure.reason + " at " + std::to_string(failure.offset) + " of " +
              std::to_string(text.size()) + " bytes)";
        return false;
    }
    const auto version = doc.IsObject() ? doc.FindMember("Version") : rapidjson::Value::ConstMemberIterator();
    const auto kept = doc.IsObject() ? doc.FindMember("ZKeptBySave") : rapidjson::Value::ConstMemberIterator();
    if (!doc.IsObject() || version == doc.MemberEnd() || !version->value.IsString() || kept == doc.MemberEnd() ||
        !kept->value.IsString() || std::string(kept->value.GetString(), kept->value.GetStringLength()) != bulk)
    {
        why = "a JSON document without the project's members";
        return false;
    }
    return true;
}

// The temporary files of a file's saves in its folder (name, ".tmp", ...).
int TemporariesOf(const fs::path& file)
{
    int count = 0;
    std::error_code ec;
    const std::string prefix = file.filename().string() + ".tmp";
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) ++count;
    return count;
}

// What changes when a save writes the file, in place or by a rename.
std::string StampOf(const fs::path& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
}
}  // namespace

TEST(ProgramInterruptedSave, FiftyKillsDuringSavesLeaveTheProjectAndItsSnapshotWhole)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace with multicast here";
    vxtest::TempFolder folder;
    const fs::path show = folder.Path() / "Show";
    const fs::path project = show / "Show.vx";
    const fs::path snapshot = show / "Snapshots" / "Show_kept.vx";
    const std::string bulk = BulkText();
    const std::string old =
        R"({"Version": "4.5.2-0-g0000000", "ProjectSettings": {"Snapshots": true}, "ZKeptBySave": ")" + bulk + "\"}";
    fs::create_directories(show);

    const unsigned seed = 105;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 250000);
    int oldKept = 0, newFound = 0, snapshotsFound = 0;
    constexpr int kKills = 50;
    for (int kill = 0; kill < kKills; ++kill)
    {
        SCOPED_TRACE("kill " + std::to_string(kill + 1) + " of " + std::to_string(kKills) + ", seed " +
                     std::to_string(seed));
        vxtest::WriteFile(project, old);
        const std::string before = StampOf(project);

        vxtest::ProgramRun run;
        const fs::path standIn = run.Folder().Path() / "primary";
        fs::create_directories(standIn);
        const std::vector<std::string> wrapper = vxtest::OwnMulticastNetworkWithStandIn(
            {std::string(VX_TEST_DATA_DIR) + "/cluster/saving_primary.py",
             "233.86.79.82 24442 127.0.0.3 127.0.0.2 60 0.004 'Save|Show.vx;Show_kept.vx|'", "primary"},
            standIn);
        ASSERT_TRUE(run.StartWrapped(wrapper, {"-headless", "-frames", "1000000", "-secondary", "-nic", "127.0.0.2",
                                               "-project", project.string()}));
        // The first save has begun once the file is another.
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (run.Running() && StampOf(project) == before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(500us);
        ASSERT_TRUE(run.Running()) << "the program ended before it saved\n" << run.Err();
        ASSERT_NE(StampOf(project), before) << "no save within a minute\n"
                                            << vxtest::ReadFile(standIn / "primary.out")
                                            << vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(run.Pid(), SIGKILL);
        // A process killed inside a write dies when the write returns: on a busy disk that is
        // seconds, so the bound is generous.
        ASSERT_TRUE(run.Wait(60s));
        EXPECT_EQ(run.TermSignal(), SIGKILL) << "the program was not killed in its saves";
        run.Kill();  // the stand-in too

        const std::string text = vxtest::ReadFile(project);
        std::string why;
        if (text == old)
            ++oldKept;
        else if (WholeSave(text, bulk, why))
            ++newFound;
        else
            ADD_FAILURE() << "the project file is torn: " << why;
        // Once a run has made the snapshot, every later run finds one, whole.
        std::error_code ec;
        if (fs::exists(snapshot, ec))
        {
            ++snapshotsFound;
            EXPECT_TRUE(WholeSave(vxtest::ReadFile(snapshot), bulk, why)) << "the snapshot is torn: " << why;
        }
        else
            EXPECT_EQ(snapshotsFound, 0) << "the snapshot an earlier run made is gone";
        // What a killed save leaves is its own temporary file, at most: each write clears what
        // the writes of killed runs left, so kills never pile files up.
        EXPECT_LE(TemporariesOf(project), 1);
        EXPECT_LE(TemporariesOf(snapshot), 1);
        if (HasFatalFailure()) return;
    }
    // Every run saved before its kill, so the saves were interrupted, not the start.
    EXPECT_GT(newFound, 0);
    EXPECT_EQ(oldKept + newFound, kKills);
    EXPECT_GT(snapshotsFound, 0);
    std::printf("project: %d old, %d saved; snapshot present %d times\n", oldKept, newFound, snapshotsFound);
}
