// A machine entry's sync connection: the TCP link that carries Vorsync's control frames
// between the Primary and one member.
#pragma once

#include "cluster/VornetConnection.h"

class VornetSyncConnection : public VornetConnection
{
public:
    VornetSyncConnection();
    ~VornetSyncConnection() override;

protected:
    void ReceiveLoop() override;
    void ClearQueue() override;
};
