// Finds SICK Visionary cameras on this computer's networks and lists them as the SICK
// Visionary device sources (family 13). The scan runs on its own thread; the finished list is
// handed to the main thread whole, which installs it when it reaps the thread, so the main
// thread never sees the list in the middle of a change. One record for the whole program.
#pragma once

#include "devices/DeviceSourceList.h"
#include "platform/sdk/sick/SickWire.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SickVisionaryDiscovery
{
public:
    SickVisionaryDiscovery();
    ~SickVisionaryDiscovery();
    SickVisionaryDiscovery(const SickVisionaryDiscovery&) = delete;
    SickVisionaryDiscovery& operator=(const SickVisionaryDiscovery&) = delete;

    // Main thread. Starts a scan over the given family-1 sources unless one is under way (the
    // last entry, the loop-back one, is never scanned; fewer than two entries scan nothing).
    // False when a scan was already running.
    bool Start(const std::vector<DeviceSource>& adapters);
    // Main thread, once per frame: joins a finished scan and installs its list into target
    // (when given), with the log line of the count. True when a scan was reaped.
    bool Reap(std::vector<DeviceSource>* target);
    // Main thread: ends a running scan at once (shut-down; its wait for late answers is cut
    // short), joins its thread and drops its result.
    void Join();
    bool IsScanning() const { return static_cast<bool>(mThread); }
    int ScanStatus() const { return mScanStatus.load(); }

    // What one adapter's scan answers; the kit's scan by default (tests may give their own).
    std::function<std::vector<sick::DeviceDescription>(const std::string& address)> scanAdapter;
    // How long the kit's scan of one adapter waits after the last answer.
    int answerWaitMs = 1000;

    // Every answer gathered so far by the scan thread, as a source list: one entry per MAC
    // address (first answer wins), Details the IP address, Name the device type, Addr the MAC.
    static std::vector<DeviceSource> SourcesOf(const std::vector<sick::DeviceDescription>& devices);

private:
    void Scan(std::vector<std::string> addresses);

    std::atomic<int> mScanStatus{-1};  // -1 nothing to reap; 0 a finished scan waits
    // Readable while a stop is asked for: the scan's wait for answers watches it.
    int mStopEvent = -1;
    std::atomic<bool> mStopping{false};
    std::shared_ptr<std::thread> mThread;
    std::vector<sick::DeviceDescription> mDevices;  // scan thread only; scans append
    std::mutex mMutex;
    std::vector<DeviceSource> mFinished;  // the list handed over, under mMutex
};

// The program's record (null until the SICK discovery row has made it).
SickVisionaryDiscovery* GetSickDiscovery();
void SetSickDiscovery(std::unique_ptr<SickVisionaryDiscovery> discovery);

// The program's pieces around the record: makes it and puts it on the camera discoveries'
// list (the update reaps a finished scan into the family-13 sources, the shut-down waits for a
// running one and empties them); starts a scan over this computer's adapter sources; tells
// whether one runs. Main thread.
void InstallSickDiscovery();
void UninstallSickDiscovery();
void StartSickScan();
bool SickScanRunning();
