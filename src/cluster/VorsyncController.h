// Vorsync: the frame lock of the cluster. The Primary leads a session whose members follow its
// frame number and playheads.
#pragma once

class VorexaDeviceNode;
class VornetSyncConnection;

class VorsyncSession
{
public:
    // Takes the machine in as a member; false when it is one already or cannot be.
    bool AddMember(VorexaDeviceNode& machine);
    // Whether the machine is a member of this session.
    bool HasMember(const VorexaDeviceNode& machine);
};

class VorsyncController
{
public:
    bool Start(bool asLeader);
    void EndSession();
    // The member that owns the connection leaves the session.
    bool RemoveMember(VornetSyncConnection* connection);
    // The running session; null while there is none.
    VorsyncSession* Session();
    // Sends the machine out of the running session.
    void KickMember(VorexaDeviceNode* machine);
};

// The process-wide controller; null before its row of the creation order.
VorsyncController* GetVorsyncController();
void SetVorsyncController(VorsyncController* controller);
