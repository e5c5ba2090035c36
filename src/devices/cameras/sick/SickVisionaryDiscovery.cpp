#include "devices/cameras/sick/SickVisionaryDiscovery.h"

#include "core/util/LogMessage.h"
#include "devices/DeviceRunOn.h"
#include "devices/cameras/CameraDiscovery.h"
#include "platform/sdk/sick/SickKit.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
std::unique_ptr<SickVisionaryDiscovery> gDiscovery;
}

SickVisionaryDiscovery* GetSickDiscovery() { return gDiscovery.get(); }
void SetSickDiscovery(std::unique_ptr<SickVisionaryDiscovery> discovery)
{
    if (gDiscovery) gDiscovery->Join();
    gDiscovery = std::move(discovery);
}

SickVisionaryDiscovery::SickVisionaryDiscovery() : mStopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SickVisionaryDiscovery::~SickVisionaryDiscovery()
{
    Join();
    if (mStopEvent >= 0) ::close(mStopEvent);
}

bool SickVisionaryDiscovery::Start(const std::vector<DeviceSource>& adapters)
{
    if (mThread) return false;
    std::vector<std::string> addresses;
    // The last entry is this computer's loop-back name; it is never scanned.
    for (size_t i = 0; i + 1 < adapters.size(); ++i) addresses.push_back(adapters[i].Addr);
    mScanStatus = -1;
    mThread = std::make_shared<std::thread>([this, addresses] { Scan(addresses); });
    return true;
}

void SickVisionaryDiscovery::Scan(std::vector<std::string> addresses)
{
    for (const std::string& address : addresses)
    {
        if (mStopping.load()) break;
        std::vector<sick::DeviceDescription> answers =
            scanAdapter ? scanAdapter(address)
                        : sick::AutoIpScan(address, 24, sick::ScanPort(), answerWaitMs, mStopEvent);
        mDevices.insert(mDevices.end(), answers.begin(), answers.end());
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFinished = SourcesOf(mDevices);
    }
    mScanStatus = 0;
}

std::vector<DeviceSource> SickVisionaryDiscovery::SourcesOf(const std::vector<sick::DeviceDescription>& devices)
{
    std::vector<DeviceSource> list;
    for (const sick::DeviceDescription& d : devices)
    {
        bool listed = false;
        for (const DeviceSource& s : list) listed = listed || s.Addr == d.macAddress;
        if (!listed) list.push_back(DeviceSource{d.ipAddress, d.deviceType, d.macAddress});
    }
    return list;
}

bool SickVisionaryDiscovery::Reap(std::vector<DeviceSource>* target)
{
    if (!mThread || mScanStatus.load() == -1) return false;
    mThread->join();
    mThread.reset();
    mScanStatus = -1;
    std::vector<DeviceSource> finished;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        finished.swap(mFinished);
    }
    if (target)
    {
        *target = std::move(finished);
        LogMessage("Devices", 0, "%d SickVisionary sources found ...", static_cast<int>(target->size()));
    }
    return true;
}

void SickVisionaryDiscovery::Join()
{
    if (!mThread) return;
    // The scan is told to end rather than waited out: its result is dropped anyway.
    mStopping = true;
    if (mStopEvent >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t wrote = ::write(mStopEvent, &one, sizeof one);
    }
    if (mThread->joinable()) mThread->join();
    mThread.reset();
    mScanStatus = -1;
    // Ready for the next scan.
    if (mStopEvent >= 0)
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(mStopEvent, &count, sizeof count);
    }
    mStopping = false;
}

namespace
{
constexpr const char* kSickDiscoveryName = "SICK camera discovery";

std::vector<DeviceSource>* SickSourceList()
{
    DeviceSourceList* sources = GetDeviceSources();
    return sources ? sources->GetFamilyList(DeviceFamily_SickVisionary) : nullptr;
}
}  // namespace

void InstallSickDiscovery()
{
    SetSickDiscovery(std::make_unique<SickVisionaryDiscovery>());
    AddCameraDiscovery(CameraDiscoveryEntry{
        kSickDiscoveryName,
        [] {
            if (SickVisionaryDiscovery* d = GetSickDiscovery()) d->Reap(SickSourceList());
        },
        [] {
            if (SickVisionaryDiscovery* d = GetSickDiscovery()) d->Join();
            if (std::vector<DeviceSource>* list = SickSourceList()) list->clear();
        }});
}

void UninstallSickDiscovery()
{
    RemoveCameraDiscovery(kSickDiscoveryName);
    SetSickDiscovery(nullptr);
}

void StartSickScan()
{
    SickVisionaryDiscovery* discovery = GetSickDiscovery();
    const DeviceSourceList* sources = GetDeviceSources();
    if (!discovery || !sources) return;
    static const std::vector<DeviceSource> none;
    const std::vector<DeviceSource>* adapters = sources->GetFamilyList(DeviceFamily_Network);
    discovery->Start(adapters ? *adapters : none);
}

bool SickScanRunning()
{
    const SickVisionaryDiscovery* discovery = GetSickDiscovery();
    return discovery && discovery->IsScanning();
}
