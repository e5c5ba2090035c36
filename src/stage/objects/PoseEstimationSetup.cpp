#include "stage/objects/PoseEstimationSetup.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "stage/StageHierarchy.h"
#include "stage/objects/ProjectorCalibrationLink.h"

#include <algorithm>
#include <cstring>
#include <rapidjson/document.h>

PoseEstimationSetup::PoseEstimationSetup(uint32_t id, VXObject* owner)
    : VXObject(id, VXType_PoseEstimator), Owner(owner)
{
}

PoseSetupContent* PoseEstimationSetup::EnsureContent()
{
    if (!Content) Content = GetProjectorCalibrationLink().MakePoseSetupContent();
    return Content.get();
}

void PoseEstimationSetup::WriteJson(JsonWriter& w)
{
    if (Content)
    {
        Content->WriteJson(w);
        return;
    }
    for (const auto& [key, text] : KeptMembers)
    {
        w.Key(key);
        if (!WriteKeptJson(w, text)) w.Null();
    }
}

void PoseEstimationSetup::ReadJson(const JsonValue& json)
{
    if (PoseSetupContent* content = EnsureContent())
    {
        content->ReadJson(json);
        return;
    }
    if (!json.IsObject())
    {
        LogMessage("3DCal", LogLevel_Error, "The pose setup is not an object; it was not read");
        return;
    }
    KeptMembers.clear();
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it)
    {
        const char* key = it->name.GetString();
        if (!std::strcmp(key, "VXId") || !std::strcmp(key, "VXType") || !std::strcmp(key, "ID")) continue;
        KeptMembers.emplace_back(std::string(key, it->name.GetStringLength()), KeepJsonText(it->value));
    }
}

bool PoseEstimationSetup::Update(bool ownerCameraChanged)
{
    if (!RefreshRequested && !ownerCameraChanged) return false;
    RefreshRequested = false;
    ++ReprojectionCount;
    RedrawRequested = true;
    return true;
}

bool PoseEstimationSetup::OnObjectRemoved(const RemovalPayload& payload)
{
    VXObject* removed = RemovedObjectOf(payload);
    if (!removed) return false;
    const bool inContent = Content && Content->ForgetObject(removed->VXId());
    auto it = std::remove(FollowedPoints.begin(), FollowedPoints.end(), removed);
    if (it == FollowedPoints.end() && !inContent) return false;
    FollowedPoints.erase(it, FollowedPoints.end());
    RedrawRequested = true;
    return true;
}
