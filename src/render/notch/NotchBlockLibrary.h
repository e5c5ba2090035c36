// One loaded Notch block library (.dfxdll) and the block instances made from it. Every call
// into the library happens on the main thread; the library's current document is set before
// every per-instance call, since all instances of a library share its state.
#pragma once

#include "platform/sdk/notch/NotchExports.h"
#include "render/notch/NotchExposedProperties.h"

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

    // ---- exposed properties and layers ----
    // Reads the property list and the layer switch again, then the layers; the old records
    // are destroyed. A library without the listing exports keeps the old lists.
    void EnumerateProperties();
    void EnumerateLayers();
    // Makes the layer with that GUID current and tells the block through its layer switch.
    bool SelectLayer(const std::string& guid);
    // The current layer's properties, or every property when no layer is current.
    const std::vector<NotchExposedProperty*>& GetActiveProperties() const;
    void RefreshValueText(NotchExposedProperty& property);
    bool SetFloatValues(NotchExposedProperty& property, const float* values, int count);
    bool SetIntValue(NotchExposedProperty& property, int value);
    bool SetText(NotchExposedProperty& property, const std::string& text);
    // Hands the block a texture for an image property (a NotchTargetTexture record).
    bool SetTexture(NotchExposedProperty& property, void* texture);
    // The block's video memory in KiB; 0 without the export.
    int VramKilobytes() const;

    const std::vector<std::unique_ptr<NotchExposedProperty>>& Properties() const { return mProperties; }
    const std::vector<std::unique_ptr<NotchLayer>>& Layers() const { return mLayers; }
    const NotchExposedPropertyInt* LayerProperty() const { return mLayerProperty.get(); }
    const NotchLayer* CurrentLayer() const { return mCurrentLayer; }
    // Bumped at every enumeration, so holders of property pointers can tell theirs are gone.
    int PropertyGeneration() const { return mPropertyGeneration; }

private:
    NotchBlockLibrary* mLibrary;
    int mDocumentHandle = 0;
    bool mPropertiesChanged = false;
    std::vector<std::unique_ptr<NotchExposedProperty>> mProperties;
    std::vector<NotchExposedProperty*> mAllProperties;
    std::vector<std::unique_ptr<NotchLayer>> mLayers;
    std::unique_ptr<NotchExposedPropertyInt> mLayerProperty;
    NotchLayer* mCurrentLayer = nullptr;
    int mPropertyGeneration = 0;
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
