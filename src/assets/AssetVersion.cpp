#include "assets/AssetVersion.h"

#include "assets/AssetFileNames.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/TextConversion.h"

#include <rapidjson/document.h>

VXProxyFile::VXProxyFile(uint32_t id, const std::filesystem::path& path)
    : VXObject(id, VXType_ProxyFile),
      Path(this, 71, path, RecordPropertyChange),
      Scale(this, 44, 1, RecordPropertyChange)
{
    if (!path.empty()) Scale.SetSilently(assetnames::ProxyScaleFromPath(path));
    AddProperty(&Path);
    AddProperty(&Scale);
}

void VXProxyFile::WriteJson(JsonWriter& writer)
{
    writer.Member("Path", PathToUtf8(Path.Value()));
    writer.Key("Scale");
    writer.Int(Scale.Value());
}

void VXProxyFile::ReadJson(const JsonValue& json)
{
    std::string text;
    if (ReadJsonString("Path", json, text)) Path.SetSilently(Utf8ToPath(text));
    int scale = Scale.Value();
    if (ReadJsonInt("Scale", json, scale)) Scale.SetSilently(scale);
}

VXAssetVersion::VXAssetVersion(uint32_t id, const std::filesystem::path& path)
    : VXObject(id, VXType_AssetVersion),
      Path(this, 71, path, RecordPropertyChange),
      Version(this, 44, std::string(), RecordPropertyChange),
      ProxyList(this, 62, RecordPropertyChange)
{
    if (!path.empty())
    {
        assetnames::FileNameMarkers markers = assetnames::ParseVersionAndProxy(path);
        ProxyList.Items().push_back(CreateProxyFileWithNewId(path));
        Version.SetSilently(markers.version);
    }
    AddProperty(&Path);
    AddProperty(&Version);
    AddProperty(&ProxyList);
}

VXAssetVersion::~VXAssetVersion()
{
    std::vector<VXProxyFile*> proxies = ProxyList.Items();
    ProxyList.Items().clear();
    for (VXProxyFile* proxy : proxies)
        if (proxy && IsObjectListed(proxy)) RemoveObject(proxy);
}

void VXAssetVersion::WriteJson(JsonWriter& writer)
{
    writer.Member("Path", PathToUtf8(Path.Value()));
    writer.Member("Version", Version.Value());
    writer.Key("ProxyList");
    writer.StartArray();
    for (VXProxyFile* proxy : ProxyList)
    {
        writer.StartObject();
        WriteObjectIdentity(*proxy, writer);
        proxy->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndArray();
}

void VXAssetVersion::ReadJson(const JsonValue& json)
{
    std::string text;
    if (ReadJsonString("Path", json, text)) Path.SetSilently(Utf8ToPath(text));
    if (ReadJsonString("Version", json, text)) Version.SetSilently(text);
    const JsonValue* list = FindJsonMember("ProxyList", json);
    if (list && list->IsArray())
        for (const JsonValue& element : list->GetArray())
            if (element.IsObject())
                if (VXProxyFile* proxy = CreateProxyFileFromJson(element)) ProxyList.Items().push_back(proxy);
}

bool VXAssetVersion::AddProxyFromPath(const std::filesystem::path& path)
{
    const int scale = assetnames::ProxyScaleFromPath(path);
    for (VXProxyFile* proxy : ProxyList)
        if (proxy && proxy->Scale.Value() == scale) return false;
    VXProxyFile* proxy = CreateProxyFileWithNewId(path);
    if (InTransaction() && GetUndoController())
    {
        GetUndoController()->RecordObjectCreated(*proxy);
        ProxyList.PushBack(proxy);
    }
    else
    {
        ProxyList.Items().push_back(proxy);
    }
    return true;
}

VXAssetVersion* CreateAssetVersionWithNewId(const std::filesystem::path& path)
{
    return CreateObjectWithNewId<VXAssetVersion>(path);
}

VXProxyFile* CreateProxyFileWithNewId(const std::filesystem::path& path)
{
    return CreateObjectWithNewId<VXProxyFile>(path);
}

VXProxyFile* CreateProxyFileObject(uint32_t id, const JsonValue& json)
{
    VXProxyFile* proxy = CreateObject<VXProxyFile>(id, std::filesystem::path());
    proxy->ReadJson(json);
    return proxy;
}

VXProxyFile* CreateProxyFileFromJson(const JsonValue& json)
{
    ReaderId rid = ChooseReaderId(json);
    if (!rid.create) return nullptr;
    VXProxyFile* proxy = CreateProxyFileObject(rid.id, json);
    if (rid.key) proxy->SetKey(rid.key);
    return proxy;
}

VXAssetVersion* CreateAssetVersionFromJson(const JsonValue& json)
{
    VXAssetVersion* version = CreateObjectFromJson<VXAssetVersion>(json, std::filesystem::path());
    if (version) version->ReadJson(json);
    return version;
}
