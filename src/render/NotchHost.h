// The process-wide Notch block host: the render device that blocks draw with, the loaded block
// libraries (one per .dfxdll path, shared by all its instances) and every live block instance.
// Made empty at start-up; the first player or asset that needs it initialises it. Main thread
// only. A failure leaves nothing half loaded and is logged once, under "Notch".
#pragma once

#include "platform/sdk/notch/NotchBlockInterface.h"
#include "render/interop/GlDxInterop.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class NotchBlockLibrary;
class NotchInstancePlayer;

class NotchHost
{
public:
    struct LibraryEntry
    {
        std::unique_ptr<NotchBlockLibrary> library; // null while not loaded
        std::filesystem::path path;
    };

    NotchHost();
    ~NotchHost();
    NotchHost(const NotchHost&) = delete;
    NotchHost& operator=(const NotchHost&) = delete;

    // Brings up the texture sharing and the render device once; later calls return true at
    // once after a success, and try again after a failure. Needs the main GL context current.
    bool Init();
    // The library of that block file is loaded and kept.
    bool EnsureLibrary(const std::filesystem::path& path);
    // A new instance of the block, or null.
    NotchInstancePlayer* CreateInstance(const std::filesystem::path& path);
    // Frees the instance; the last instance of a library takes the library with it.
    bool DestroyInstance(NotchInstancePlayer* instance);
    // Every instance destroyed, then every library released (the project is being cleared).
    void ReleaseAll();

    bool IsInitialised() const { return mInterop != nullptr; }
    // NotchFormat_RGBA8 at a colour depth of 8, else NotchFormat_RGBA16Float.
    int Format() const { return mFormat; }
    GlDxInterop* Interop() { return mInterop.get(); }
    const NotchD3DDevice& RenderDevice() const { return mRenderDevice; }
    // What a block library is handed as its device and context.
    void* Device() { return &mDevice; }
    void* Context() { return &mContext; }
    const std::vector<LibraryEntry>& Libraries() const { return mLibraries; }
    const std::vector<NotchInstancePlayer*>& Instances() const { return mInstances; }

private:
    LibraryEntry* FindEntry(const std::filesystem::path& path);
    std::unique_ptr<NotchBlockLibrary> LoadLibrary(const std::filesystem::path& path, std::string& error);
    void ReleaseLibrary(NotchBlockLibrary& library, bool purge);

    std::unique_ptr<GlDxInterop> mInterop;
    NotchD3DDevice mRenderDevice;
    int mFormat = NotchFormat_RGBA16Float;
    NotchRenderDevice mDevice{};
    NotchRenderContext mContext{};
    std::vector<LibraryEntry> mLibraries;
    std::vector<NotchInstancePlayer*> mInstances;
};

// The host made by the start-up step "NotchHost"; null before it and after shut-down.
NotchHost* GetNotchHost();
void SetNotchHost(NotchHost* host);
