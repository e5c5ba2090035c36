// The run-status record in shared memory, read back through a second mapping of the block.
#include "app/RunDataPublisher.h"

#include "platform/SharedMemory.h"
#include "support/RunDataBlockName.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

RunStatusSnapshot LocalSnapshot()
{
    RunStatusSnapshot s;
    s.hasLocalMachine = true;
    return s;
}

TEST(RunStatusJson, UntitledAndEmptyDisplays)
{
    std::string text;
    ASSERT_TRUE(BuildRunStatusJson(text, 42, LocalSnapshot()));
    EXPECT_EQ(text, "{\"tick\": 42,\"playing\": true,\"file\": \"Untitled\",\"seq\": \"Unknown\",\"role\": 0,"
                    "\"vornet\": false,\"displays\": []}");
}

TEST(RunStatusJson, DisplaysPathEscapesAndRole)
{
    RunStatusSnapshot s = LocalSnapshot();
    s.projectPath = "C:\\Shows\\Caf\xC3\xA9\t1.vx";
    s.role = 2;
    s.vornetEnabled = true;
    s.displays = {{0, 0, 1920, 1080}, {1920, -10, 3840, 1070}};
    std::string text;
    ASSERT_TRUE(BuildRunStatusJson(text, 7, s));
    EXPECT_EQ(text, "{\"tick\": 7,\"playing\": true,\"file\": \"C:\\\\Shows\\\\Caf\xC3\xA9\\t1.vx\",\"seq\": "
                    "\"Unknown\",\"role\": 2,\"vornet\": true,\"displays\": [{\"size\": [1920, 1080],\"position\": "
                    "[0, 0]}, {\"size\": [1920, 1080],\"position\": [1920, -10]}]}");
}

TEST(RunStatusJson, NoLocalMachineWritesNothing)
{
    std::string text = "keep";
    EXPECT_FALSE(BuildRunStatusJson(text, 1, RunStatusSnapshot{}));
    EXPECT_EQ(text, "keep");
}

TEST(RunStatusJson, CaptureWithoutMachineEntriesPublishesNothing)
{
    // The test program has no cluster: the machine list is empty.
    RunStatusSnapshot s = CaptureRunStatus("a.vx", true, {{0, 0, 10, 10}});
    EXPECT_FALSE(s.hasLocalMachine);
    EXPECT_EQ(s.projectPath, "a.vx");
    ASSERT_EQ(s.displays.size(), 1u);
    std::string text;
    EXPECT_FALSE(BuildRunStatusJson(text, 1, s));
}

TEST(RunDataPublisher, SecondMappingReadsTheRecord)
{
    const std::string name = vxtest::RunDataBlockName("Test");
    RunDataPublisher publisher([] { return int64_t(99); }, name);
    ASSERT_TRUE(publisher.CreateBlock());
    auto reader = vxplatform::SharedMemory::OpenOrCreate(name, RunDataPublisher::kBlockSize);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->CreatedHere());

    RunStatusSnapshot s = LocalSnapshot();
    s.projectPath = std::string(300, 'x');
    publisher.SetSnapshot(s);
    ASSERT_TRUE(publisher.PublishOnce());
    s.projectPath = "short.vx";
    publisher.SetSnapshot(s);
    ASSERT_TRUE(publisher.PublishOnce());

    const std::string text = reader->ReadText();
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_EQ(doc["tick"].GetInt(), 99);
    EXPECT_STREQ(doc["file"].GetString(), "short.vx");
    // Nothing of the longer record is left after the shorter one.
    const std::string all = reader->ReadAll();
    ASSERT_EQ(all.size(), RunDataPublisher::kBlockSize);
    EXPECT_EQ(all.find_first_not_of('\0', text.size()), std::string::npos);
}

TEST(RunDataPublisher, WithoutMachineTheBlockStaysZero)
{
    const std::string name = vxtest::RunDataBlockName("Test");
    RunDataPublisher publisher([] { return int64_t(1); }, name);
    ASSERT_TRUE(publisher.CreateBlock());
    EXPECT_FALSE(publisher.PublishOnce());
    auto reader = vxplatform::SharedMemory::OpenOrCreate(name, RunDataPublisher::kBlockSize);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ReadAll(), std::string(RunDataPublisher::kBlockSize, '\0'));
}

TEST(RunDataPublisher, RecordTooLongForTheBlockStopsWriting)
{
    const std::string name = vxtest::RunDataBlockName("Test");
    RunDataPublisher publisher([] { return int64_t(1); }, name);
    ASSERT_TRUE(publisher.CreateBlock());
    RunStatusSnapshot s = LocalSnapshot();
    s.projectPath = std::string(6000, 'y');
    publisher.SetSnapshot(s);
    EXPECT_FALSE(publisher.PublishOnce());
    s.projectPath = "fits.vx";
    publisher.SetSnapshot(s);
    EXPECT_FALSE(publisher.PublishOnce());
    EXPECT_EQ(publisher.Block()->ReadText(), "");
}

// A record that no longer fits leaves no earlier record behind: a reader would otherwise go on
// being told the old project and a frame number that no longer moves.
TEST(RunDataPublisher, RecordTooLongAfterAGoodOneEmptiesTheBlock)
{
    const std::string name = vxtest::RunDataBlockName("Test");
    RunDataPublisher publisher([] { return int64_t(1); }, name);
    ASSERT_TRUE(publisher.CreateBlock());
    RunStatusSnapshot s = LocalSnapshot();
    s.projectPath = "/shows/first.vx";
    publisher.SetSnapshot(s);
    ASSERT_TRUE(publisher.PublishOnce());
    ASSERT_NE(publisher.Block()->ReadText().find("first.vx"), std::string::npos);
    // Control characters take six bytes each once escaped.
    s.projectPath = "/shows/" + std::string(1000, '\x01') + ".vx";
    publisher.SetSnapshot(s);
    EXPECT_FALSE(publisher.PublishOnce());
    auto reader = vxplatform::SharedMemory::OpenOrCreate(name, RunDataPublisher::kBlockSize);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ReadText(), "");
    EXPECT_EQ(reader->ReadAll().find_first_not_of('\0'), std::string::npos);
}

TEST(RunDataPublisher, ConcurrentReadersNeverSeeATornRecord)
{
    const std::string name = vxtest::RunDataBlockName("Test");
    std::atomic<int64_t> frame{0};
    RunDataPublisher publisher([&] { return frame.load(); }, name);
    ASSERT_TRUE(publisher.CreateBlock());
    auto reader = vxplatform::SharedMemory::OpenOrCreate(name, RunDataPublisher::kBlockSize);
    ASSERT_NE(reader, nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> bad{0}, seen{0};
    std::thread readerThread([&] {
        while (!done)
        {
            const std::string text = reader->ReadText();
            if (text.empty()) continue;  // before the first record
            rapidjson::Document doc;
            doc.Parse(text.c_str());
            if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("file")) ++bad;
            ++seen;
        }
    });
    // Records of very different lengths, so a torn one could not parse.
    for (int i = 0; i < 2000; ++i)
    {
        RunStatusSnapshot s = LocalSnapshot();
        s.projectPath = std::string(i % 2 ? 2000 : 3, 'p');
        frame = i;
        publisher.SetSnapshot(s);
        ASSERT_TRUE(publisher.PublishOnce());
    }
    while (seen.load() < 10) std::this_thread::yield();
    done = true;
    readerThread.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(RunDataPublisher, ThreadPublishesAtOnceAndStopsPromptly)
{
    const std::string name = vxtest::RunDataBlockName("Test");
    // An hour between cycles: the test only finishes when Stop wakes the thread.
    RunDataPublisher publisher([] { return int64_t(5); }, name, std::chrono::hours(1));
    ASSERT_TRUE(publisher.CreateBlock());
    publisher.Poll(LocalSnapshot());
    EXPECT_TRUE(publisher.IsThreadRunning());
    ASSERT_TRUE(publisher.WaitForPublishCount(1, 60s));
    RunStatusSnapshot s = LocalSnapshot();
    s.projectPath = "second.vx";
    publisher.Poll(s);  // a running thread is left alone
    publisher.WakeNow();
    ASSERT_TRUE(publisher.WaitForPublishCount(2, 60s));
    EXPECT_NE(publisher.Block()->ReadText().find("second.vx"), std::string::npos);
    publisher.Stop();
    EXPECT_FALSE(publisher.IsThreadRunning());
    publisher.Stop();  // twice is harmless
}

// Another program that reads the block takes its lock; one that keeps it (stopped in a
// debugger, or simply slow) costs at most a record, and never holds up the writer's end, which
// the program's quit waits for.
TEST(RunDataPublisher, AReaderThatKeepsTheLockHoldsUpNeitherTheRecordsNorTheQuit)
{
    const std::string name = vxtest::RunDataBlockName("Test");
    RunDataPublisher publisher([] { return int64_t(7); }, name, std::chrono::hours(1));
    ASSERT_TRUE(publisher.CreateBlock());
    // The outside reader: its own descriptor of the block, its shared lock kept.
    const int reader = shm_open(("/" + name).c_str(), O_RDWR, 0600);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);

    publisher.Poll(LocalSnapshot());  // the thread's first record meets the kept lock
    auto stopped = std::async(std::launch::async, [&] { publisher.Stop(); });
    const bool ended = stopped.wait_for(20s) == std::future_status::ready;
    flock(reader, LOCK_UN);
    stopped.wait();
    EXPECT_TRUE(ended) << "the writer's end waited for the reader's lock";

    // Once the reader lets go, records are written again: the block is not given up.
    RunStatusSnapshot s = LocalSnapshot();
    s.projectPath = "after.vx";
    publisher.SetSnapshot(s);
    EXPECT_TRUE(publisher.PublishOnce());
    EXPECT_NE(publisher.Block()->ReadText().find("after.vx"), std::string::npos);
    close(reader);
}
}
