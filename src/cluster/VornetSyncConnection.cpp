// The sync connection's stream: frames out, frames in.
#include "cluster/VornetSyncConnection.h"

#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"

#include <thread>
#include <vector>

namespace
{
constexpr size_t kSyncReadSize = 8192;
}  // namespace

bool IsOwnPrimarySyncPeer(const std::string& peer)
{
    VornetController* controller = GetVornetController();
    if (!controller || peer.empty()) return false;
    if (controller->OwnPrimaryAt(peer)) return true;
    // The Primary may send its frames from an interface of their own.
    MachineList& list = GetMachineList();
    for (const std::unique_ptr<VorexaDeviceNode>& entry : list.Entries())
        if (entry && !entry->IsLocal() && entry->info.SyncAddr == peer && entry->NodeRole() == MachineRole_Primary &&
            list.InLocalGroup(*entry))
            return true;
    return false;
}

VornetSyncConnection::VornetSyncConnection() : VornetConnection("sync") {}

// The receive thread runs this class's loop: it ends here, before the members go.
VornetSyncConnection::~VornetSyncConnection() { Cancel(); }

bool VornetSyncConnection::SendFrame(const uint8_t* bytes, size_t size, int32_t type)
{
    if (!bytes || size == 0) return false;
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (State() != VornetConnection_Connected) return false;
    mLastSentType = type;
    if (!SendBytes(reinterpret_cast<const char*>(bytes), size)) return false;
    CountTraffic();
    return true;
}

void VornetSyncConnection::ClearQueue()
{
    // Nothing is queued; the lock still orders this after a handler in progress.
    std::lock_guard<std::mutex> lock(mQueueMutex);
}

void VornetSyncConnection::ReceiveLoop()
{
    mVorsyncActive = false;
    mCutter.Reset();
    // The read never exceeds the buffer it reads into.
    std::vector<uint8_t> buffer(kSyncReadSize);
    std::vector<vorsync::SyncFrame> frames;
    for (;;)
    {
        const std::ptrdiff_t n = ReceiveSome(reinterpret_cast<char*>(buffer.data()), buffer.size());
        if (n <= 0) break;
        frames.clear();
        mCutter.Feed(buffer.data(), static_cast<size_t>(n), frames);
        for (const vorsync::SyncFrame& frame : frames)
        {
            if (mHandler) mHandler(frame, *this);
            else if (VorsyncController* controller = GetVorsyncController())
                controller->OnConnectionFrame(frame, *this);
            ++mReceivedFrames;
        }
        std::this_thread::yield();
    }
    MarkLost();
}
