// Assets whose files are tracked for presence only: Notch blocks (preloaded in the Notch host
// when present), Unreal Engine projects and TouchDesigner components.
#pragma once

#include "assets/VAsset.h"

class VFileOnlyAsset : public VAsset
{
public:
    VFileOnlyAsset(uint32_t id, const std::filesystem::path& path, int kind);
    bool Load(int kind) override;
    void WriteDataJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue&) override {}
};

class VNotchAsset : public VFileOnlyAsset
{
public:
    VNotchAsset(uint32_t id, const std::filesystem::path& path);
    bool Load(int kind) override;
};

class VUEAsset : public VFileOnlyAsset
{
public:
    VUEAsset(uint32_t id, const std::filesystem::path& path);
};

class VXTOXAsset : public VFileOnlyAsset
{
public:
    VXTOXAsset(uint32_t id, const std::filesystem::path& path);
};
