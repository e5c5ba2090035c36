// One loaded Notch block library (.dfxdll) and the block instances made from it. Every call
// into the library happens on the main thread; the library's current document is set before
// every per-instance call, since all instances of a library share its state.
#pragma once

#include "platform/sdk/notch/NotchExports.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class NotchBlockLibrary;
class NotchModule;

class NotchInstancePlayer
{
public:
    NotchInstancePlayer(NotchBlockLibrary& library, int documentHandle);
    NotchBlockLibrary& Library() const { return *mLibrary; }
    int DocumentHandle() const { return mDocumentHandle; }

    // Makes this instance the library's current document.
    void MakeCurrent() const;
    // False when the library lacks the export or the call fails.
    bool SetTime(double time, double frameDuration);
    // Re-reads the exposed properties first when the block says they changed (the
    // properties-changed flag then tells the owner to rebuild its pins).
    bool RenderFrame(void* texture, void* renderTargetView);
    bool PropertiesChanged() const { return mPropertiesChanged; }

private:
    // The exposed properties and layers are read here when they are built; until then an
    // instance has none.
    void EnumerateProperties() {}

    NotchBlockLibrary* mLibrary;
    int mDocumentHandle = 0;
    bool mPropertiesChanged = false;
};

class NotchBlockLibrary
{
public:
    NotchBlockLibrary();
    ~NotchBlockLibrary();
    NotchBlockLibrary(const NotchBlockLibrary&) = delete;
    NotchBlockLibrary& operator=(const NotchBlockLibrary&) = delete;

    // Opens the library and brings it up: create, log callback, load the block, hand over the
    // device. False with the reason in Error() when any step is missing or fails; the caller
    // then releases the library.
    bool Load(const std::string& utf8Path, void* device, void* context);
    // A new instance of the loaded block, or null (reason in Error()).
    NotchInstancePlayer* CreateInstance();
    // The instance leaves this library and is freed; the library itself is not told.
    bool ReleaseInstance(NotchInstancePlayer* instance);
    // Shuts the library down when it was started; the module stays mapped.
    void Release();

    void PurgeVideoMemory() const;
    const NotchExportTable& Exports() const { return mExports; }
    const std::vector<std::unique_ptr<NotchInstancePlayer>>& Instances() const { return mInstances; }
    const std::string& Path() const { return mPath; }
    const std::string& Error() const { return mError; }
    bool floatFormat = false;
    int projectWorkingColourSpace = 0;

private:
    bool Fail(std::string reason);

    std::string mPath;
    std::string mError;
    std::unique_ptr<NotchModule> mModule;
    NotchExportTable mExports;
    bool mCreated = false;
    std::vector<std::unique_ptr<NotchInstancePlayer>> mInstances;
};

// The argument text the library is created with.
extern const char* const kNotchCreateArguments;
// The block's log messages go to this file, one line each, while a path is set (none by default).
void SetNotchLogFile(const std::filesystem::path& path);
