#include "render/notch/NotchBlockLibrary.h"

#include "platform/sdk/notch/NotchModule.h"

#include <algorithm>
#include <fstream>
#include <mutex>

const char* const kNotchCreateArguments = "+document test.dfx +nopassword +debug 1 +exposecoloursascolours 1 ";

namespace
{
std::mutex gLogFileMutex;
std::filesystem::path gLogFile;

// Blocks may log from threads of their own.
void BlockLogCallback(int, int, const char*, int, const char* text)
{
    if (!text) return;
    std::lock_guard<std::mutex> lock(gLogFileMutex);
    if (gLogFile.empty()) return;
    std::ofstream out(gLogFile, std::ios::app | std::ios::binary);
    out << text << '\n';
}
}

void SetNotchLogFile(const std::filesystem::path& path)
{
    std::lock_guard<std::mutex> lock(gLogFileMutex);
    gLogFile = path;
}

// ---- instance ------------------------------------------------------------------------------

NotchInstancePlayer::NotchInstancePlayer(NotchBlockLibrary& library, int documentHandle)
    : mLibrary(&library), mDocumentHandle(documentHandle)
{
}

void NotchInstancePlayer::MakeCurrent() const
{
    if (auto fn = mLibrary->Exports().Get<DemolitionSetCurrentDocumentHandleFn>(NotchExport::SetCurrentDocumentHandle))
        fn(mDocumentHandle);
}

bool NotchInstancePlayer::SetTime(double time, double frameDuration)
{
    MakeCurrent();
    auto fn = mLibrary->Exports().Get<DemolitionSetTimeFn>(NotchExport::SetTime);
    return fn && fn(time, frameDuration) != 0;
}

bool NotchInstancePlayer::RenderFrame(void* texture, void* renderTargetView)
{
    const NotchExportTable& exports = mLibrary->Exports();
    mPropertiesChanged = false;
    MakeCurrent();
    auto changed = exports.Get<DemolitionHasExposedPropertiesChangedFn>(NotchExport::HasExposedPropertiesChanged);
    if (changed && changed() != 0)
    {
        EnumerateProperties();
        mPropertiesChanged = true;
    }
    auto render = exports.Get<DemolitionRenderFrameToRenderTargetFn>(NotchExport::RenderFrameToRenderTarget);
    return render && render(texture, renderTargetView) != 0;
}

// ---- library -------------------------------------------------------------------------------

NotchBlockLibrary::NotchBlockLibrary() = default;
NotchBlockLibrary::~NotchBlockLibrary() = default;

bool NotchBlockLibrary::Fail(std::string reason)
{
    mError = std::move(reason);
    return false;
}

bool NotchBlockLibrary::Load(const std::string& utf8Path, void* device, void* context)
{
    mPath = utf8Path;
    mError.clear();
    std::string why;
    mModule = NotchModule::Open(std::filesystem::path(utf8Path), why);
    if (!mModule) return Fail(why);
    mExports = mModule->ResolveExports();

    auto create = mExports.Get<DemolitionCreateFn>(NotchExport::Create);
    if (!create) return Fail("no DemolitionCreate");
    if (create(kNotchCreateArguments) == 0) return Fail("DemolitionCreate failed");
    mCreated = true;
    if (auto setLog = mExports.Get<DemolitionSetLogCallbackCFn>(NotchExport::SetLogCallbackC)) setLog(BlockLogCallback);
    auto loadDfx = mExports.Get<DemolitionLoadDFXFn>(NotchExport::LoadDFX);
    if (!loadDfx) return Fail("no DemolitionLoadDFX");
    if (loadDfx(mPath.c_str()) == 0) return Fail("DemolitionLoadDFX failed");
    auto initDevice = mExports.Get<DemolitionInitRenderDeviceD3D11Fn>(NotchExport::InitRenderDeviceD3D11);
    if (!initDevice) return Fail("no DemolitionInitRenderDeviceD3D11");
    if (initDevice(device, context) == 0) return Fail("DemolitionInitRenderDeviceD3D11 failed");
    if (auto space = mExports.Get<DemolitionGetProjectWorkingColourSpaceFn>(NotchExport::GetProjectWorkingColourSpace))
        projectWorkingColourSpace = space();
    return true;
}

NotchInstancePlayer* NotchBlockLibrary::CreateInstance()
{
    mError.clear();
    auto initialise = mExports.Get<DemolitionInitialiseDFXFn>(NotchExport::InitialiseDFX);
    if (!mCreated || !initialise)
    {
        Fail("no DemolitionInitialiseDFX");
        return nullptr;
    }
    const int handle = initialise();
    if (handle == 0)
    {
        Fail("DemolitionInitialiseDFX failed");
        return nullptr;
    }
    mInstances.push_back(std::make_unique<NotchInstancePlayer>(*this, handle));
    mInstances.back()->EnumerateProperties();
    return mInstances.back().get();
}

bool NotchBlockLibrary::ReleaseInstance(NotchInstancePlayer* instance)
{
    auto it = std::find_if(mInstances.begin(), mInstances.end(), [&](const auto& p) { return p.get() == instance; });
    if (it == mInstances.end()) return false;
    mInstances.erase(it);
    return true;
}

void NotchBlockLibrary::PurgeVideoMemory() const
{
    if (auto purge = mExports.Get<DemolitionPurgeVRAMPoolFn>(NotchExport::PurgeVRAMPool)) purge();
}

void NotchBlockLibrary::Release()
{
    mInstances.clear();
    // Only a library that was started is shut down; one that failed its start is left as is.
    if (mCreated)
        if (auto release = mExports.Get<DemolitionReleaseFn>(NotchExport::Release)) release();
    mCreated = false;
    mExports = NotchExportTable{};
}
