// The device type table against the node catalogue's device rows: one name per type, taken from
// the catalogue, and the two family columns (the source family a type's Enable opens, the omit
// group that hides its catalogue entry) in agreement wherever both speak of the same family.
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "catalogue/NodeCatalogueTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Families whose sources are scanned and whose types the catalogue hides on "-omit".
bool IsHideableSourceFamily(int family)
{
    return (family >= DeviceFamily_Spout && family <= DeviceFamily_AudioIn) ||
           (family >= DeviceFamily_Blackmagic && family <= DeviceFamily_DirectShow);
}
}  // namespace

TEST(DeviceTypes, EveryTypeHasOneCatalogueRowAndItsName)
{
    std::set<int32_t> seen;
    for (const DeviceNodeRow& row : DeviceNodeRows())
    {
        EXPECT_TRUE(seen.insert(row.typeId).second) << "two catalogue rows for " << row.typeId;
        const DeviceTypeInfo* info = FindDeviceTypeInfo(row.typeId);
        ASSERT_NE(info, nullptr) << row.typeId;
        EXPECT_EQ(info->catalogueName, row.name) << row.typeId;  // the very same text
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kLastDeviceTypeId - kFirstDeviceTypeId + 1));
    EXPECT_STREQ(FindDeviceTypeInfo(DeviceType_TuioReceiver)->catalogueName, "TUIO receiver");
    EXPECT_EQ(DeviceDisplayName(DeviceType_UeDataReceiver), "UE Data Receiver");
}

// A type that opens sources of a scanned family is hidden with that family; every other type
// is never hidden, but for the few whose hardware belongs to a family their Enable does not
// open: the Spout sender (it publishes, it picks no Spout source) and both Deltacast types
// (their family has no scanner).
TEST(DeviceTypes, TheFamilyColumnsAgree)
{
    const std::map<int32_t, int> omittedWithoutOpening = {
        {DeviceType_SpoutSender, DeviceFamily_Spout},
        {DeviceType_DeltacastReceiver, DeviceFamily_Unused},
        {DeviceType_DeltacastSender, DeviceFamily_Unused},
    };
    for (const DeviceNodeRow& row : DeviceNodeRows())
    {
        SCOPED_TRACE(row.name);
        const DeviceTypeInfo* info = FindDeviceTypeInfo(row.typeId);
        ASSERT_NE(info, nullptr);
        if (IsHideableSourceFamily(info->family))
            EXPECT_EQ(row.family, info->family);
        else if (const auto known = omittedWithoutOpening.find(row.typeId); known != omittedWithoutOpening.end())
            EXPECT_EQ(row.family, known->second);
        else
            EXPECT_EQ(row.family, -1) << "source family " << info->family;
    }
}
