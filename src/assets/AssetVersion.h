// The versions of an asset's media file and, for each version, the files that may be played
// for it: the source (scale 1) and smaller proxies (scale = the number of the proxy marker).
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"

#include <filesystem>
#include <string>

class VXProxyFile : public VXObject
{
public:
    VXProxyFile(uint32_t id, const std::filesystem::path& path);

    // "Path" (UTF-8) and "Scale" into the open object; the container wrote the identity.
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& json);

    VXProperty<std::filesystem::path> Path;
    VXProperty<int> Scale;
};

class VXAssetVersion : public VXObject
{
public:
    VXAssetVersion(uint32_t id, const std::filesystem::path& path);
    // Removes its proxy files from the master object list.
    ~VXAssetVersion() override;

    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& json);

    // Adds a proxy for path unless one of the same scale is there; true when one was added.
    bool AddProxyFromPath(const std::filesystem::path& path);

    VXProperty<std::filesystem::path> Path;
    VXProperty<std::string> Version;
    VXObjectCollectionProperty<VXProxyFile> ProxyList;
};

// Fresh ids: the pending id while objects are loaded or pasted, else the next free one.
VXAssetVersion* CreateAssetVersionWithNewId(const std::filesystem::path& path);
VXProxyFile* CreateProxyFileWithNewId(const std::filesystem::path& path);

// By the readers' id rules; null when the element holds no usable reference.
VXProxyFile* CreateProxyFileFromJson(const JsonValue& json);
VXProxyFile* CreateProxyFileObject(uint32_t id, const JsonValue& json);
// The same rules for versions (the assets library's own reader of "Versions" elements).
VXAssetVersion* CreateAssetVersionFromJson(const JsonValue& json);
