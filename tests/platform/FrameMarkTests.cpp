// The frame mark between two mappings of one file, as between the program and a driving tool.
#include "platform/FrameMark.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vxplatform::FrameMarkReader;
using vxplatform::FrameMarkRecord;
using vxplatform::FrameMarkWriter;

TEST(FrameMark, AReaderSeesNothingBeforeTheFirstRecordThenTheLastOneWritten)
{
    vxtest::TempFolder folder;
    const auto file = folder.Path() / "mark";
    FrameMarkReader reader;
    EXPECT_FALSE(reader.Open(file)) << "no file yet";

    std::unique_ptr<FrameMarkWriter> writer = FrameMarkWriter::Create(file);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(reader.Open(file));
    FrameMarkRecord record;
    EXPECT_FALSE(reader.Read(record)) << "created, but no frame written yet";

    FrameMarkRecord written;
    EXPECT_EQ(written.clusterRole, -1) << "a record names no role until the program gives it one";
    written.frame = 7;
    written.uiSeconds = 1.25;
    written.mouseX = 40.0f;
    written.keyDowns = 3;
    written.lastPressGap = 0.05f;
    written.applicationFrame = 9;
    written.clusterRole = 2;
    writer->Write(written);
    ASSERT_TRUE(reader.Read(record));
    EXPECT_EQ(record.frame, 7u);
    EXPECT_EQ(record.uiSeconds, 1.25);
    EXPECT_EQ(record.mouseX, 40.0f);
    EXPECT_EQ(record.keyDowns, 3u);
    EXPECT_EQ(record.lastPressGap, 0.05f);
    EXPECT_EQ(record.applicationFrame, 9u);
    EXPECT_EQ(record.clusterRole, 2);

    EXPECT_FALSE(FrameMarkWriter::Create(folder.Path() / "no folder" / "mark")) << "a path that cannot be made";
}

TEST(FrameMark, ARecordReadWhileTheWriterRewritesItIsNeverAMixOfTwo)
{
    vxtest::TempFolder folder;
    const auto file = folder.Path() / "mark";
    std::unique_ptr<FrameMarkWriter> writer = FrameMarkWriter::Create(file);
    ASSERT_TRUE(writer);
    FrameMarkReader reader;
    ASSERT_TRUE(reader.Open(file));

    // Every field of record n holds n: a torn read shows two different numbers.
    std::atomic<bool> stop{false};
    std::thread writing([&] {
        for (uint32_t n = 1; !stop.load(); ++n)
        {
            FrameMarkRecord r;
            r.frame = n;
            r.uiSeconds = n;
            r.mouseX = r.mouseY = static_cast<float>(n % 100000);
            r.mouseDowns = r.mouseUps = r.wheels = r.keyDowns = r.keyUps = r.characters = r.doubleClicks = n;
            writer->Write(r);
        }
    });
    // The writer ends also when an assertion below returns early.
    struct Join
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join()
        {
            stop = true;
            thread.join();
        }
    } join{stop, writing};
    // Reads until many whole records came (the writer may start late on a busy machine).
    uint64_t last = 0;
    int reads = 0;
    while (reads < 100000)
    {
        FrameMarkRecord r;
        if (!reader.Read(r)) continue;
        ++reads;
        const uint32_t n = static_cast<uint32_t>(r.frame);
        ASSERT_EQ(r.uiSeconds, static_cast<double>(n));
        ASSERT_EQ(r.mouseY, static_cast<float>(n % 100000));
        ASSERT_EQ(r.mouseDowns, n);
        ASSERT_EQ(r.doubleClicks, n);
        ASSERT_GE(r.frame, last) << "records only move forward";
        last = r.frame;
    }
    EXPECT_GT(last, 1u) << "the writer moved on while it was read";
}
