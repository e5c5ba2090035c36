// The cluster command names are wire texts: the whole list is checked, in order.
#include "core/object/vocabulary/VornetCommandNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(VornetCommandNames, WholeListInOrder)
{
    const std::vector<std::string> expected = {
        "Test", "DataGet", "DataInfo", "OpenProject", "Message", "RealtimeChange", "Save", "DDD", "RSDC", "Okul",
        "Update", "AutoBlend", "GenUEConfigFile", "GenUECommand", "LaunchUE", "KillUE", "JoinSyncSession",
        "LeaveSyncSession", "CreateSync", "DestroySync", "VXObjectEvent", "SnapshotsRestore", "SnapshotsRename",
        "SnapshotsDelete", "GetDisplays", "DisplaysInfo", "FadeUP", "FadeDOWN", "VolUP", "VolDOWN", "Disconnect",
        "Disconnecting", "RoleSwap", "EDID", "AssetReload", "AssetPresence", "GetDevices", "DevicesInfo", "IDCheck",
        "RTI", "DRT", "OpenConf", "QAR", "QAP", "ProjTransferRequest", "AstTransferRequest"};
    ASSERT_EQ(VornetCommandNames.size(), expected.size());
    ASSERT_EQ(VornetCommandCount, 46);
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(VornetCommandNames[i].value, static_cast<int32_t>(i));
        EXPECT_EQ(VornetCommandNames[i].label, expected[i]) << "command " << i;
    }
}

TEST(VornetCommandNames, EnumeratorsMatchTheirNames)
{
    EXPECT_STREQ(VornetCommandName(VornetCommand_RealtimeChange), "RealtimeChange");
    EXPECT_STREQ(VornetCommandName(VornetCommand_Update), "Update");
    EXPECT_STREQ(VornetCommandName(VornetCommand_OpenConf), "OpenConf");
    EXPECT_STREQ(VornetCommandName(VornetCommand_QAR), "QAR");
    EXPECT_STREQ(VornetCommandName(VornetCommand_QAP), "QAP");
    EXPECT_STREQ(VornetCommandName(VornetCommand_AstTransferRequest), "AstTransferRequest");
    EXPECT_EQ(VornetCommandName(46), nullptr);
    EXPECT_EQ(VornetCommandName(-1), nullptr);
}

TEST(VornetCommandNames, ReceivedNamesMatchExactly)
{
    int32_t command = -1;
    EXPECT_TRUE(FindVornetCommand("FadeUP", command));
    EXPECT_EQ(command, VornetCommand_FadeUP);
    EXPECT_TRUE(FindVornetCommand("Test", command));
    EXPECT_EQ(command, 0);

    command = -1;
    for (const char* unknown : {"FadeUp", "fadeup", "test", "Update ", "", "Nope"})
        EXPECT_FALSE(FindVornetCommand(unknown, command)) << unknown;
    EXPECT_FALSE(FindVornetCommand(nullptr, command));
    EXPECT_EQ(command, -1);
}
