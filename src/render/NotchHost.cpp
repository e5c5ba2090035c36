#include "render/NotchHost.h"

#include "core/util/ColourDepth.h"
#include "core/util/LogMessage.h"
#include "render/notch/NotchBlockLibrary.h"

#include <algorithm>

namespace
{
NotchHost* gNotchHost = nullptr;
// Paths longer than this are refused rather than cut: a shortened path names another file.
constexpr std::size_t kMaxPathBytes = 520;

// The one line a failure leaves: the player's set-up message with what went wrong.
// The reason comes before the file, so that a long path cannot push it out of the Logs window's
// cut line.
void LogNotchSetupFailure(const std::string& what, const std::filesystem::path& file = {})
{
    if (file.empty())
        LogMessage("Notch", LogLevel_Warning, "Error: Couldn't setup Notch (%s)", what.c_str());
    else
        LogMessage("Notch", LogLevel_Warning, "Error: Couldn't setup Notch (%s: \"%s\")", what.c_str(),
                   file.string().c_str());
}
}

NotchHost* GetNotchHost() { return gNotchHost; }
void SetNotchHost(NotchHost* host) { gNotchHost = host; }

NotchHost::NotchHost() = default;

NotchHost::~NotchHost() { ReleaseAll(); }

bool NotchHost::Init()
{
    if (mInterop) return true;
    auto interop = std::make_unique<GlDxInterop>();
    if (!LoadInteropEntryPoints(*interop)) return false;
    mFormat = NotchTextureFormat(ColourDepthInForce());
    // Without a device the sharing state goes too, so that the next call tries both again
    // instead of reporting a host that has nothing to render with.
    if (!mRenderDevice.Create()) return false;
    mInterop = std::move(interop);
    mDevice.structSize = sizeof(mDevice);
    mDevice.textureFormat = mFormat;
    mContext.structSize = sizeof(mContext);
    mContext.nativeContext = nullptr;
    return true;
}

NotchHost::LibraryEntry* NotchHost::FindEntry(const std::filesystem::path& path)
{
    for (LibraryEntry& e : mLibraries)
        if (e.path == path) return &e;
    return nullptr;
}

std::unique_ptr<NotchBlockLibrary> NotchHost::LoadLibrary(const std::filesystem::path& path, std::string& error)
{
    const std::string utf8 = path.string();
    if (utf8.empty() || utf8.size() > kMaxPathBytes)
    {
        error = "path empty or too long";
        return nullptr;
    }
    auto library = std::make_unique<NotchBlockLibrary>();
    if (!library->Load(utf8, Device(), Context()))
    {
        error = library->Error();
        library->Release();
        return nullptr;
    }
    library->floatFormat = mFormat == NotchFormat_RGBA16Float;
    return library;
}

bool NotchHost::EnsureLibrary(const std::filesystem::path& path)
{
    if (!Init())
    {
        LogNotchSetupFailure("no render device");
        return false;
    }
    if (FindEntry(path)) return true;
    std::string error;
    std::unique_ptr<NotchBlockLibrary> library = LoadLibrary(path, error);
    if (!library)
    {
        LogNotchSetupFailure(error, path);
        return false;
    }
    mLibraries.push_back({std::move(library), path});
    return true;
}

NotchInstancePlayer* NotchHost::CreateInstance(const std::filesystem::path& path)
{
    // A failure here has been logged already.
    EnsureLibrary(path);
    LibraryEntry* entry = FindEntry(path);
    if (!entry) return nullptr;
    if (!entry->library)
    {
        std::string error;
        entry->library = LoadLibrary(path, error);
        if (!entry->library)
        {
            LogNotchSetupFailure(error, path);
            return nullptr;
        }
    }
    NotchInstancePlayer* instance = entry->library->CreateInstance();
    if (!instance)
    {
        LogNotchSetupFailure(entry->library->Error(), path);
        return nullptr;
    }
    mInstances.push_back(instance);
    return instance;
}

void NotchHost::ReleaseLibrary(NotchBlockLibrary& library, bool purge)
{
    if (purge) library.PurgeVideoMemory();
    library.Release();
}

bool NotchHost::DestroyInstance(NotchInstancePlayer* instance)
{
    auto it = std::find(mInstances.begin(), mInstances.end(), instance);
    if (!instance || it == mInstances.end()) return false;
    NotchBlockLibrary& library = instance->Library();
    library.ReleaseInstance(instance);
    mInstances.erase(it);
    if (!library.Instances().empty()) return true;
    auto entry = std::find_if(mLibraries.begin(), mLibraries.end(),
                              [&](const LibraryEntry& e) { return e.library.get() == &library; });
    ReleaseLibrary(library, true);
    if (entry != mLibraries.end()) mLibraries.erase(entry);
    return true;
}

void NotchHost::ReleaseAll()
{
    while (!mInstances.empty()) DestroyInstance(mInstances.front());
    // Libraries that only an asset check loaded: their video memory goes back before they go.
    for (LibraryEntry& e : mLibraries)
        if (e.library) ReleaseLibrary(*e.library, true);
    mLibraries.clear();
}
