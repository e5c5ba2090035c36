// A follower's sync link to its Primary over the loopback, for tests of Vorsync followers.
#pragma once

#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "cluster/VorsyncFrame.h"

#include <memory>

namespace vxtest
{
// A follower's real link to its Primary on the loopback: the local entry's sync connection
// listens, the Primary's end connects. A follower invited over it stays in its session (its
// thread sends on the link) until it is stopped.
struct SyncFollowerLink
{
    std::shared_ptr<VornetSyncConnection> own = std::make_shared<VornetSyncConnection>();
    VornetSyncConnection primaryEnd;

    bool Open()
    {
        int32_t port = -1;
        if (!own->Listen("127.0.0.1", port) || !primaryEnd.Connect("127.0.0.1", "127.0.0.1", port)) return false;
        GetMachineList().Local().syncConnection = own;
        return vxtest::Eventually([&] { return own->Announced() && primaryEnd.Announced(); }, [&] {
            own->Update();
            primaryEnd.Update();
        });
    }
    // The Primary's Join on the link, taken up by the follower's next step.
    bool Join(VorsyncController& follower)
    {
        vorsync::SyncFrame join;
        join.type = vorsync::SyncFrame_Join;
        join.frameNumber = 1;
        follower.OnConnectionFrame(join, *own);
        follower.InviteMembers();
        return follower.HasSession();
    }
    ~SyncFollowerLink()
    {
        // The local entry gets a connection of its own back: later runs of the program drive it.
        GetMachineList().Local().syncConnection = std::make_shared<VornetSyncConnection>();
        primaryEnd.Cancel();
        own->Cancel();
    }
};
}  // namespace vxtest
