#include "devices/tracking/TrackerDatagramReceiver.h"

#include "remote_net/SocketRecords.h"

#include <chrono>

TrackerDatagramReceiver::TrackerDatagramReceiver() : mReader(MakeSharedReader()) {}

TrackerDatagramReceiver::~TrackerDatagramReceiver() { Stop(); }

bool TrackerDatagramReceiver::Start(const std::string& address, int32_t port, std::string& error,
                                    DatagramHandler handler)
{
    Stop();
    bool opened = false;
    try
    {
        opened = mReader->Open(address, port, SocketKind_Datagram, &error);
    }
    catch (const SocketAddressError& e)
    {
        error = e.what();
    }
    if (!opened)
    {
        if (!mReader->closed) mReader->Close();
        return false;
    }
    // The socket on the adapter's address hears what is sent to it; the adapter's network
    // broadcasts come on sockets of their own.
    mMissingBroadcasts = mReader->AddAdapterBroadcasts();
    mHandler = std::move(handler);
    mRunning = true;
    mThread = std::thread([this] { Loop(); });
    return true;
}

void TrackerDatagramReceiver::Stop()
{
    mRunning = false;
    if (!mReader->closed) mReader->Shutdown();
    if (mThread.joinable()) mThread.join();
    if (!mReader->closed) mReader->Close();
    mHandler = nullptr;
}

int32_t TrackerDatagramReceiver::BoundPort() const { return mRunning && !mReader->closed ? mReader->BoundPort() : 0; }

void TrackerDatagramReceiver::Loop()
{
    uint8_t buffer[kBufferBytes];
    while (mRunning)
    {
        SocketPeer from;
        const std::ptrdiff_t n = mReader->ReceiveDatagram(reinterpret_cast<char*>(buffer), sizeof buffer, &from);
        if (!mRunning || mReader->ShutDown()) return;
        if (n < 0)
        {
            // A socket error (an ICMP report on the port, say): the next receive may succeed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        const std::size_t length = std::size_t(n);
        mHandler(buffer, length < sizeof buffer ? length : sizeof buffer, length, from);
    }
}
