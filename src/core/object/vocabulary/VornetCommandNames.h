// The cluster command names: the text of each command as it travels between machines. They are
// part of the cluster protocol (case-sensitive); two machines agree only if these tables are equal.
#pragma once

#include "core/object/vocabulary/LabelTable.h"

#include <cstdint>

enum VornetCommand : int32_t
{
    VornetCommand_Test = 0,
    VornetCommand_DataGet = 1,
    VornetCommand_DataInfo = 2,
    VornetCommand_OpenProject = 3,
    VornetCommand_Message = 4,
    VornetCommand_RealtimeChange = 5,
    VornetCommand_Save = 6,
    VornetCommand_DDD = 7,
    VornetCommand_RSDC = 8,
    VornetCommand_Okul = 9,
    VornetCommand_Update = 10,
    VornetCommand_AutoBlend = 11,
    VornetCommand_GenUEConfigFile = 12,
    VornetCommand_GenUECommand = 13,
    VornetCommand_LaunchUE = 14,
    VornetCommand_KillUE = 15,
    VornetCommand_JoinSyncSession = 16,
    VornetCommand_LeaveSyncSession = 17,
    VornetCommand_CreateSync = 18,
    VornetCommand_DestroySync = 19,
    VornetCommand_VXObjectEvent = 20,
    VornetCommand_SnapshotsRestore = 21,
    VornetCommand_SnapshotsRename = 22,
    VornetCommand_SnapshotsDelete = 23,
    VornetCommand_GetDisplays = 24,
    VornetCommand_DisplaysInfo = 25,
    VornetCommand_FadeUP = 26,
    VornetCommand_FadeDOWN = 27,
    VornetCommand_VolUP = 28,
    VornetCommand_VolDOWN = 29,
    VornetCommand_Disconnect = 30,
    VornetCommand_Disconnecting = 31,
    VornetCommand_RoleSwap = 32,
    VornetCommand_EDID = 33,
    VornetCommand_AssetReload = 34,
    VornetCommand_AssetPresence = 35,
    VornetCommand_GetDevices = 36,
    VornetCommand_DevicesInfo = 37,
    VornetCommand_IDCheck = 38,
    VornetCommand_RTI = 39,
    VornetCommand_DRT = 40,
    VornetCommand_OpenConf = 41,
    VornetCommand_QAR = 42,
    VornetCommand_QAP = 43,
    VornetCommand_ProjTransferRequest = 44,
    VornetCommand_AstTransferRequest = 45,
};

// What became of a command a peer asked this machine to carry out. A refused command (a name
// that is no bare project file, a Save the Primary will not follow) is one the group must not
// hear either; a failed one was meant and tried.
enum class VornetCommandOutcome
{
    Done,
    Failed,
    Refused,
};

inline constexpr int VornetCommandCount = 46;

extern const LabelTable<VornetCommandCount> VornetCommandNames;

// Name of a command value, or null outside the table.
inline const char* VornetCommandName(int32_t command) { return LabelAt(VornetCommandNames, command); }

// Value of a received command name (byte-wise, case-sensitive); false for an unknown name.
inline bool FindVornetCommand(const char* name, int32_t& command)
{
    return ValueOfLabel(VornetCommandNames, name, command);
}
