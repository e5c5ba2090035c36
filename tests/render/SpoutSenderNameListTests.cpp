// The Spout sender names as read from the names block: a table of blocks over the parser, and
// one read of a real shared-memory block written by the test.
#include "render/spout/SpoutSenderNameList.h"

#include "platform/SharedMemory.h"
#include "platform/sdk/spout/SpoutLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

namespace
{
// A block of `slots` 256-byte slots holding the names in order.
std::string Block(int slots, const std::vector<std::string>& names)
{
    std::string block(size_t(slots) * 256, '\0');
    // Names beyond the slot count are dropped. Each replace overwrites as many bytes as it
    // inserts, so the block keeps its size only while a name fits its slot; a longer one would
    // spill into the next slot.
    for (size_t i = 0; i < names.size() && i < size_t(slots); ++i) block.replace(i * 256, names[i].size(), names[i]);
    return block;
}

std::set<std::string> Parse(const std::string& block, int maxSenders)
{
    return ParseSpoutSenderNames(reinterpret_cast<const uint8_t*>(block.data()), block.size(), maxSenders);
}
}  // namespace

TEST(SpoutSenderNames, TheUsedSlotsBeforeTheFirstEmptyOneAreTheList)
{
    std::vector<std::string> sixteen;
    // Seventeen names, one more than the sixteen slots the parser is told to read.
    for (int i = 0; i < 17; ++i) sixteen.push_back("Sender " + std::to_string(i));
    std::string high = Block(16, {"A", "x", "C"});
    // Byte 256 is the first byte of slot 1, so the "x" there becomes 0x80. "C" still follows in
    // slot 2, which tells ending the list apart from skipping a slot.
    high[256] = char(0x80);
    // Cut to 256 characters below, this fills a slot with no room for a terminating zero.
    const std::string longName(300, 'L');
    const struct
    {
        const char* what;
        std::string block;
        int maxSenders;
        std::set<std::string> expected;
    } cases[] = {
        {"first slot empty", Block(16, {"", "B"}), 16, {}},
        {"two names", Block(16, {"Resolume", "TouchDesigner"}), 16, {"Resolume", "TouchDesigner"}},
        {"a gap ends the list", Block(16, {"A", "", "C"}), 16, {"A"}},
        {"duplicates collapse", Block(16, {"Same", "Same", "Other"}), 16, {"Same", "Other"}},
        {"a first byte of 0x80 or above ends the list", high, 16, {"A"}},
        {"slot 17 of a larger block is never looked at", Block(32, sixteen), 16,
         std::set<std::string>(sixteen.begin(), sixteen.begin() + 16)},
        {"a block shorter than its slots", Block(16, {"A", "B"}).substr(0, 300), 16, {"A", "B"}},
        {"an unterminated slot keeps 255 characters", Block(2, {longName.substr(0, 256)}), 2, {longName.substr(0, 255)}},
        {"no slots", Block(16, {"A"}), 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.block, c.maxSenders), c.expected) << c.what;
    EXPECT_EQ(Parse(Block(16, sixteen), 16).size(), 16u);
    // A null block yields an empty set even when its stated size is not zero.
    EXPECT_TRUE(ParseSpoutSenderNames(nullptr, 100, 16).empty());
}

TEST(SpoutSenderNames, AReadTakesTheNamesFromTheSharedBlock)
{
    // The process id keeps test runs going on at the same time out of each other's block.
    const std::string name = "SpoutSenderNames-list-" + std::to_string(getpid());
    vxspout::SetSpoutSenderNamesBlock(name);
    {
        const auto block = vxplatform::SharedMemory::OpenOrCreate(name, 16 * 256);
        ASSERT_TRUE(block);
        ASSERT_TRUE(block->WriteText(Block(16, {"Resolume Arena", "Notch", "Resolume Arena"})));
        // The leftover entry must be gone afterwards: a read replaces the set's contents instead
        // of adding to them.
        std::set<std::string> names = {"stale"};
        ASSERT_TRUE(SpoutSenderNameList(16).GetSenderNames(names));
        EXPECT_EQ(names, (std::set<std::string>{"Notch", "Resolume Arena"}));
    }
    // The block name outlives this test, so it is set back for whatever runs later in the process.
    vxspout::SetSpoutSenderNamesBlock("SpoutSenderNames");
}
