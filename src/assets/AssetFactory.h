// Making assets: of a kind for an imported file, and from their JSON objects (project files,
// clipboard, undo records, cluster messages).
#pragma once

#include "core/object/VXObject.h"

#include <filesystem>

class VAsset;

// The class for the kind (1, 2, 16, 128, 512: graphics; 4: 3D model; 8: audio; 32: Notch;
// 64: Unreal; 1024: TouchDesigner) made with the CreateObject rule; null for any other kind.
VAsset* CreateAssetOfKind(int kind, uint32_t requestedId, const std::filesystem::path& path);
// An imported file: the kind from its extension; null for an unknown kind.
VAsset* CreateAssetForFile(const std::filesystem::path& path);
// Creates the asset the JSON describes and reads it; null without "Path" or for an unknown kind.
VAsset* CreateAssetFromJson(uint32_t requestedId, const JsonValue& json);
// The one reader of stored asset elements (project file, clipboard, undo records): the id by
// the readers' rule (a new one inside a paste, the pending one in a pending-id read, else the
// element's reference, whose key the asset keeps), then CreateAssetFromJson. Null when the
// element holds no usable reference.
VAsset* ReadAssetFromJson(const JsonValue& json);
