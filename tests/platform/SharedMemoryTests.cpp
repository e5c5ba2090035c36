// Named shared memory, opened twice in this process as a reader in another process would.
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// A name of our own per test, so parallel test programs never meet.
std::string UniqueName()
{
    static std::atomic<int> counter{0};
    return "VXTestShm_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}
}

TEST(SharedMemory, SecondOpenSeesTheSameBlock)
{
    const std::string name = UniqueName();
    auto writer = vxplatform::SharedMemory::OpenOrCreate(name, 5120);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->CreatedHere());
    EXPECT_EQ(writer->Size(), 5120u);
    EXPECT_EQ(writer->ReadAll(), std::string(5120, '\0'));  // a new block is all zeros

    auto reader = vxplatform::SharedMemory::OpenOrCreate(name, 5120);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->CreatedHere());
    ASSERT_TRUE(writer->WriteText("status"));
    EXPECT_EQ(reader->ReadText(), "status");
}

TEST(SharedMemory, AShorterRecordLeavesNothingOfALongerOne)
{
    auto block = vxplatform::SharedMemory::OpenOrCreate(UniqueName(), 64);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->WriteText(std::string(60, 'x')));
    ASSERT_TRUE(block->WriteText("ab"));
    EXPECT_EQ(block->ReadAll(), "ab" + std::string(62, '\0'));
    EXPECT_TRUE(block->WriteText(std::string(64, 'y')));   // exactly the block: no terminator
    EXPECT_EQ(block->ReadText(), std::string(64, 'y'));
    EXPECT_FALSE(block->WriteText(std::string(65, 'z')));  // too long: nothing written
    EXPECT_EQ(block->ReadText(), std::string(64, 'y'));
}

TEST(SharedMemory, TheCreatorRemovesTheNameWhenItCloses)
{
    const std::string name = UniqueName();
    {
        auto block = vxplatform::SharedMemory::OpenOrCreate(name, 128);
        ASSERT_NE(block, nullptr);
        auto second = vxplatform::SharedMemory::OpenOrCreate(name, 128);
        ASSERT_NE(second, nullptr);
        second.reset();  // a reader closing leaves the name in place
        auto third = vxplatform::SharedMemory::OpenOrCreate(name, 128);
        ASSERT_NE(third, nullptr);
        EXPECT_FALSE(third->CreatedHere());
    }
    auto fresh = vxplatform::SharedMemory::OpenOrCreate(name, 128);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->CreatedHere());
}

TEST(SharedMemory, TheNameStaysWhileAnotherHolderHasTheBlock)
{
    // A maker that closes while its peer still holds the block leaves the name, so that when it
    // opens the block again it meets the block the peer writes.
    const std::string name = UniqueName();
    auto creator = vxplatform::SharedMemory::OpenOrCreate(name, 128);
    ASSERT_NE(creator, nullptr);
    auto peer = vxplatform::SharedMemory::OpenOrCreate(name, 128);
    ASSERT_NE(peer, nullptr);
    creator.reset();
    ASSERT_TRUE(peer->WriteText("still here"));
    auto again = vxplatform::SharedMemory::OpenOrCreate(name, 128);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->CreatedHere());
    EXPECT_EQ(again->ReadText(), "still here");
    again.reset();
    peer.reset();
    shm_unlink(("/" + name).c_str());
}

// Another program that keeps the block's lock (stopped or hung while it held it) costs a read or
// a write and nothing more: each gives up with nothing read or written instead of waiting for as
// long as the lock is held, and the block works again once the lock is let go.
TEST(SharedMemory, ALockHeldByAnotherProgramCostsTheReadOrWriteOnly)
{
    const std::string name = UniqueName();
    auto block = vxplatform::SharedMemory::OpenOrCreate(name, 64);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->WriteText("before"));
    // A descriptor of its own, as another process would hold.
    const int other = shm_open(("/" + name).c_str(), O_RDWR, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_EQ(block->ReadText(), "");
    EXPECT_EQ(block->ReadAll(), "");
    EXPECT_FALSE(block->WriteText("during"));
    ASSERT_EQ(flock(other, LOCK_UN), 0);
    close(other);
    EXPECT_EQ(block->ReadText(), "before") << "nothing was written while the lock was held";
    EXPECT_TRUE(block->WriteText("after"));
    EXPECT_EQ(block->ReadText(), "after");
}

// Another program may cut the block short under us (it truncates the name it opened to a size of
// its own, or to nothing before it sizes it again): the mapping then reaches past the block's
// end, where touching it ends this program. A read or write that would pass the end does
// nothing and says so; once the block has its size again it works as before.
TEST(SharedMemory, ABlockCutShortByAnotherProgramIsNeverTouchedPastItsEnd)
{
    const std::string name = UniqueName();
    auto block = vxplatform::SharedMemory::OpenOrCreate(name, 128);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->WriteText("before"));
    const int other = shm_open(("/" + name).c_str(), O_RDWR, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(ftruncate(other, 0), 0);
    uint8_t bytes[16] = {1, 2, 3};
    EXPECT_FALSE(block->WriteBytes(0, bytes, sizeof bytes));
    EXPECT_FALSE(block->ReadBytes(0, bytes, sizeof bytes));
    EXPECT_FALSE(block->WriteText("during"));
    EXPECT_EQ(block->ReadText(), "");
    EXPECT_EQ(block->ReadAll(), "");
    ASSERT_EQ(ftruncate(other, 128), 0);
    close(other);
    EXPECT_TRUE(block->WriteBytes(0, bytes, sizeof bytes));
    uint8_t back[16] = {};
    ASSERT_TRUE(block->ReadBytes(0, back, sizeof back));
    EXPECT_EQ(back[2], 3);
    EXPECT_TRUE(block->WriteText("after"));
    EXPECT_EQ(block->ReadText(), "after");
}
