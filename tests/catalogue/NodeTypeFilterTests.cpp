// The add-node menu's filter by dragged data type, on the real catalogue.
#include "catalogue/NodeCatalogue.h"
#include "catalogue/NodeTypeFilters.h"

#include <gtest/gtest.h>

namespace
{
class NodeTypeFilterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(BuildNodeCatalogue({})); }
    void TearDown() override { FreeNodeCatalogue(); }
};

constexpr int32_t kNodeTypeFilterFloat = 1, kNodeTypeFilterBoolean = 3, kNodeTypeFilterString = 4, kNodeTypeFilterTexture = 7, kNodeTypeFilterLifeline = 9, kObject = 23;
constexpr int32_t kNodeTypeFilterInteger = 2, kNodeTypeFilterTimecode = 10;
}

TEST_F(NodeTypeFilterTest, WildcardIsNoFilterAndLeavesTheFlagAlone)
{
    for (int32_t typeId : {0, 10, 85, 214, 10000, 99999})
    {
        bool direct = true;
        EXPECT_TRUE(NodeTypeAcceptsInputType(0, typeId, 0, direct)) << typeId;
        EXPECT_TRUE(direct);
        direct = false;
        EXPECT_TRUE(NodeTypeOffersOutputType(0, typeId, 0, direct)) << typeId;
        EXPECT_FALSE(direct);
    }
}

TEST_F(NodeTypeFilterTest, PinsMatchDirectlyAndConversionsIndirectly)
{
    struct Case
    {
        const char* what;
        bool asInput;
        int32_t dataType;
        int32_t typeId;
        int32_t objectKind;
        bool result;
        bool direct;
    };
    const Case cases[] = {
        {"Tick offers a lifeline", false, kNodeTypeFilterLifeline, 1, 0, true, true},
        {"Tick takes nothing", true, kNodeTypeFilterLifeline, 1, 0, false, false},
        {"Go to marker takes a lifeline", true, kNodeTypeFilterLifeline, 70, 0, true, true},
        {"Go to marker takes a marker object", true, kObject, 70, 30, true, true},
        {"Go to marker takes a timeline object", true, kObject, 70, 19, true, true},
        {"Go to marker refuses an asset object", true, kObject, 70, 12, false, false},
        {"Get texture has no float input or conversion", true, kNodeTypeFilterFloat, 20, 0, false, false},
        {"Get texture offers a texture", false, kNodeTypeFilterTexture, 20, 0, true, true},
        {"Convert takes a float through a conversion", true, kNodeTypeFilterFloat, 10, 0, true, false},
        {"Convert offers a string through a conversion", false, kNodeTypeFilterString, 10, 0, true, false},
        {"an unknown type takes nothing", true, kNodeTypeFilterBoolean, 9999, 0, false, false},
        {"On Begin takes no dragged output", true, kNodeTypeFilterLifeline, 0, 0, false, false},
        {"On Begin takes no float either", true, kNodeTypeFilterFloat, 0, 0, false, false},
        {"Add takes a float wire only through a conversion", true, kNodeTypeFilterFloat, 17, 0, true, false},
        {"Send MTC takes a timecode, listed twice", true, kNodeTypeFilterTimecode, 131, 0, true, true},
        {"Get System Date offers an integer, listed four times", false, kNodeTypeFilterInteger, 167, 0, true, true},
        {"Send PJLink command names no object kinds: an object wire never matches", true, kObject, 187, 19, false, false},
        {"Send PJLink command refuses an object of no kind too", true, kObject, 187, 0, false, false},
        {"Send PJLink command takes its lifeline", true, kNodeTypeFilterLifeline, 187, 0, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool direct = !c.direct;  // so that a left-alone flag shows
        const bool got = c.asInput ? NodeTypeAcceptsInputType(c.dataType, c.typeId, c.objectKind, direct)
                                   : NodeTypeOffersOutputType(c.dataType, c.typeId, c.objectKind, direct);
        EXPECT_EQ(got, c.result);
        if (c.result)
        {
            EXPECT_EQ(direct, c.direct);
        }
    }
}
