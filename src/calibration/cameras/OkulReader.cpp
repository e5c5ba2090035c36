// The reader interface's base: the state every camera reader shares, the presets and features,
// and the reader settings JSON.
#include "calibration/cameras/OkulReader.h"

#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulLensData.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "ui/Buttons.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <vector>

std::vector<CapturePreset> DefaultCapturePresets()
{
    //        Name                     FlipX  FlipY  Exposure  Gain  Gamma
    return {
        {"3DCal",                 false, false, 30000.0f, 0.0f, 1.0f},
        {"Projector calibration", false, false, 800.0f,   8.0f, 1.0f},
    };
}

OkulReader::OkulReader() : OkulReader(OkulCameraKind_None) {}

OkulReader::OkulReader(OkulCameraKind kind) : CameraKind(kind), Presets(DefaultCapturePresets())
{
    RegisterLiveOkulReader(this);
}

OkulReader::~OkulReader() { UnregisterLiveOkulReader(this); }

int OkulReader::FindFeature(const std::string& name)
{
    for (size_t i = 0; i < Features.size(); ++i)
        if (Features[i].Name == name) return static_cast<int>(i);
    return -1;
}

void OkulReader::ReselectCamera()
{
    const std::string wanted = SelectedCameraId;
    OkulCameraRecord* record = wanted.empty() ? nullptr : FindDiscoveredCamera(CameraKind, wanted);
    switch (CameraKind)
    {
    case OkulCameraKind_Vimba: SelectCamera(static_cast<VimbaCameraRecord*>(record)); break;
    case OkulCameraKind_Daheng: SelectCamera(static_cast<DahengCameraRecord*>(record)); break;
    case OkulCameraKind_Prime:
    case OkulCameraKind_None: return;  // the Prime reader finds its camera by serial number
    }
    // A camera that is not on the network now keeps its id: a later search finds it, and the
    // project is saved with the camera it was read with.
    if (!record) SelectedCameraId = wanted;
}

bool OkulReader::CloseCamera(bool gone)
{
    const bool stopped = StopStream();
    ClosedByReader = gone;
    if (gone)
    {
        switch (CameraKind)
        {
        case OkulCameraKind_Vimba: SelectCamera(static_cast<VimbaCameraRecord*>(nullptr)); break;
        case OkulCameraKind_Daheng: SelectCamera(static_cast<DahengCameraRecord*>(nullptr)); break;
        case OkulCameraKind_Prime: SelectCamera(static_cast<PrimeCameraRecord*>(nullptr)); break;
        case OkulCameraKind_None: break;
        }
        // Whatever the family did, no record of a list the search may drop stays behind.
        SelectRecord(nullptr);
    }
    return stopped;
}

bool OkulReader::GetFrame(cv::Mat& out)
{
    std::lock_guard<std::mutex> lock(FrameMutex);
    if (NewestFrame.empty()) return false;
    NewestFrame.copyTo(out);
    return true;
}

void OkulReader::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

void OkulReader::ReadLensJson(OkulReader& reader, const JsonValue& object)
{
    if (!object.IsObject()) return;
    std::lock_guard<std::mutex> lens(reader.LensMutex);
    if (auto it = object.FindMember("Lens"); it != object.MemberEnd() && it->value.IsInt())
        reader.LensId = it->value.GetInt();
    if (auto it = object.FindMember("Undistort"); it != object.MemberEnd())
        reader.Undistort = it->value.IsTrue();
    if (auto it = object.FindMember("Intrinsics"); it != object.MemberEnd() && it->value.IsObject())
        ReadJsonMatrix(reader.CameraMatrix, it->value);
    if (auto it = object.FindMember("Distortion"); it != object.MemberEnd() && it->value.IsObject())
        ReadJsonMatrix(reader.Distortion, it->value);
}

int OkulReader::ClampedPresetIndex() const
{
    if (Presets.empty()) return 0;
    return std::clamp(PresetIndex, 0, static_cast<int>(Presets.size()) - 1);
}

// One flag for every reader: the readers that store through StoreFrame look at it here, and
// those that undistort on their own capture thread (the Prime reader) in UndistortFrame.
std::atomic<bool>& OkulV2CaptureInProgress() { return OkulRawFramesRequested; }

void OkulReader::StoreFrame(const cv::Mat& frame, int wrapAbove)
{
    cv::Mat stored;
    if (Undistort && !OkulV2CaptureInProgress().load())
    {
        std::lock_guard<std::mutex> lens(LensMutex);
        UndistortFrame(frame, CameraMatrix, Distortion, LensId, stored, UndistortMap1, UndistortMap2);
    }
    else
        frame.copyTo(stored);
    {
        std::lock_guard<std::mutex> lock(FrameMutex);
        NewestFrame = stored;
    }
    const int next = FrameCounter.load() + 1;
    FrameCounter = wrapAbove > 0 && next > wrapAbove ? 0 : next;
}

bool OkulReader::SetLens(int lensId)
{
    std::lock_guard<std::mutex> lens(LensMutex);
    UndistortMap1.release();
    UndistortMap2.release();
    cv::Mat cameraMatrix;
    cv::Mat distortion;
    const bool found = FindLensIntrinsics(lensId, cameraMatrix, distortion);
    // The lens this reader already holds with matrices of its own (read from the project) stays
    // when this machine's lens table has no record of it: emptying them would drop the
    // project's lens data from the next save and leave the frames distorted.
    const bool keep = !found && lensId != 0 && lensId == LensId && !CameraMatrix.empty() && !Distortion.empty();
    LensId = lensId;
    if (keep) return true;
    CameraMatrix = cameraMatrix;
    Distortion = distortion;
    return found;
}

void OkulReader::ReleaseLens()
{
    std::lock_guard<std::mutex> lens(LensMutex);
    UndistortMap1.release();
    UndistortMap2.release();
    CameraMatrix.release();
    Distortion.release();
}

int OkulReader::FloatFeatureCount() const
{
    int count = 0;
    for (size_t i = 2; i < Features.size(); ++i)
        if (Features[i].IsFloat) ++count;
    return count;
}

void OkulReader::SelectRecord(OkulCameraRecord* camera)
{
    SelectedCamera = camera;
    SelectedCameraId = camera ? camera->Id : std::string();
}

bool OkulReader::CopyPresetToFeatures()
{
    const int floats = FloatFeatureCount();
    if (Presets.empty() || Features.size() < 2 || floats < 2) return false;
    // Written only when it changes: a capture thread applies the preset while the main thread
    // reads the index.
    if (const int clamped = ClampedPresetIndex(); clamped != PresetIndex) PresetIndex = clamped;
    const CapturePreset& preset = Presets[PresetIndex];
    Features[0].On = preset.FlipX;
    Features[1].On = preset.FlipY;
    const float values[3] = {preset.Exposure, preset.Gain, preset.Gamma};
    for (int i = 0; i < floats && i < 3; ++i)
    {
        OkulCameraFeature& feature = Features[2 + i];
        // Limits not known yet (both 0) do not bound the value.
        feature.Value = feature.Max > feature.Min ? std::clamp(values[i], feature.Min, feature.Max) : values[i];
    }
    return true;
}

void OkulReader::WriteReaderSettings(JsonWriter& writer, bool lensMembers)
{
    writer.StartObject();
    writer.Member("Selected", SelectedCameraId);
    writer.Key("Settings");
    writer.StartArray();
    for (const CapturePreset& preset : Presets)
    {
        writer.StartObject();
        writer.Member("Name", preset.Name);
        writer.Key("FlipX");
        writer.Bool(preset.FlipX);
        writer.Key("FlipY");
        writer.Bool(preset.FlipY);
        writer.Key("Exposure");
        writer.Float(preset.Exposure);
        writer.Key("Gain");
        writer.Float(preset.Gain);
        writer.Key("Gamma");
        writer.Float(preset.Gamma);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("Settings.Limits");
    writer.StartArray();
    for (size_t i = 2; i < Features.size(); ++i)
    {
        if (!Features[i].IsFloat) continue;
        writer.Float(Features[i].Min);
        writer.Float(Features[i].Max);
    }
    writer.EndArray();
    writer.Key("Settings.Index");
    writer.Int(PresetIndex);
    if (!lensMembers)
    {
        writer.EndObject();
        return;
    }
    std::lock_guard<std::mutex> lens(LensMutex);
    writer.Key("Lens");
    writer.Int(LensId);
    writer.Key("Undistort");
    writer.Bool(Undistort.load());
    if (!CameraMatrix.empty())
    {
        writer.Key("Intrinsics");
        writer.StartObject();
        WriteJsonMatrix(CameraMatrix, writer);
        writer.EndObject();
    }
    if (!Distortion.empty())
    {
        writer.Key("Distortion");
        writer.StartObject();
        WriteJsonMatrix(Distortion, writer);
        writer.EndObject();
    }
    writer.EndObject();
}

namespace
{
void ReadPresetMembers(const JsonValue& object, CapturePreset& preset)
{
    if (!object.IsObject()) return;
    if (auto it = object.FindMember("Name"); it != object.MemberEnd() && it->value.IsString())
        preset.Name.assign(it->value.GetString(), it->value.GetStringLength());
    if (auto it = object.FindMember("FlipX"); it != object.MemberEnd() && it->value.IsBool())
        preset.FlipX = it->value.GetBool();
    if (auto it = object.FindMember("FlipY"); it != object.MemberEnd() && it->value.IsBool())
        preset.FlipY = it->value.GetBool();
    // A number no float holds keeps the preset's value: as an infinity it would go to the camera
    // (or to its limit) and come back from the next save as 1.
    ReadJsonFloat("Exposure", object, preset.Exposure);
    ReadJsonFloat("Gain", object, preset.Gain);
    ReadJsonFloat("Gamma", object, preset.Gamma);
}
}

void OkulReader::ReadReaderSettings(const JsonValue& value)
{
    if (!value.IsObject())
    {
        LogMessage("Okul", LogLevel_Warning, "Camera reader settings are not an object: kept as they were");
        return;
    }
    if (auto it = value.FindMember("Selected"); it != value.MemberEnd() && it->value.IsString())
    {
        SelectedCameraId.assign(it->value.GetString(), it->value.GetStringLength());
        ReselectCamera();
    }
    if (auto it = value.FindMember("Settings"); it != value.MemberEnd() && it->value.IsArray())
    {
        Presets.clear();
        for (const auto& element : it->value.GetArray())
        {
            CapturePreset preset;
            ReadPresetMembers(element, preset);
            Presets.push_back(std::move(preset));
        }
        // Every caller of the presets (the Mode combo, the 3DCal check, ApplyPreset) needs at
        // least one: a list saved empty gets the two defaults back.
        if (Presets.empty())
        {
            LogMessage("Okul", LogLevel_Warning, "Camera reader settings hold no capture presets: the default presets are used");
            Presets = DefaultCapturePresets();
        }
    }
    if (auto it = value.FindMember("Settings.Limits"); it != value.MemberEnd() && it->value.IsArray())
    {
        const auto& limits = it->value;
        const int floats = FloatFeatureCount();
        bool ok = static_cast<int>(limits.Size()) == 2 * floats;
        // Each limit a float: an infinite one would be saved as 1 and then hold every value to it.
        std::vector<float> read(limits.Size(), 0.0f);
        for (rapidjson::SizeType i = 0; ok && i < limits.Size(); ++i) ok = JsonNumberAsFloat(limits[i], read[i]);
        for (rapidjson::SizeType i = 0; ok && i + 1 < limits.Size(); i += 2) ok = read[i] <= read[i + 1];
        if (!ok)
            LogMessage("Okul", LogLevel_Warning,
                       "Camera reader settings: \"Settings.Limits\" holds %u values where %d minimum and maximum pairs "
                       "are needed: the camera's limits are kept",
                       static_cast<unsigned>(limits.Size()), floats);
        else
        {
            rapidjson::SizeType k = 0;
            for (size_t i = 2; i < Features.size(); ++i)
            {
                if (!Features[i].IsFloat) continue;
                Features[i].Min = read[k++];
                Features[i].Max = read[k++];
            }
        }
    }
    if (auto it = value.FindMember("Settings.Index"); it != value.MemberEnd() && it->value.IsInt())
        PresetIndex = it->value.GetInt();
    const int clamped = ClampedPresetIndex();
    if (clamped != PresetIndex)
    {
        LogMessage("Okul", LogLevel_Warning, "Camera reader settings: preset %d does not exist, preset %d is used",
                   PresetIndex, clamped);
        PresetIndex = clamped;
    }
    ApplyPreset();
    SettingsPending = true;
    ReadLensJson(*this, value);
}

bool OkulReader::ApplyPresetToCamera()
{
    CopyPresetToFeatures();
    if (!WriteFeatures()) Log.AppendLine("%s\n", GetErrorText().c_str());
    return true;
}

void OkulReader::DrawFeatureSettings(const std::string& deviceText)
{
    ImGui::Text("%s (%s)", SelectedCamera ? SelectedCamera->Name.c_str() : "None", deviceText.c_str());
    if (Presets.empty()) Presets = DefaultCapturePresets();
    PresetIndex = ClampedPresetIndex();
    // A preset's name comes from the project: a "##" in it is shown, not taken as label markup.
    if (BeginNameCombo("Mode", Presets[PresetIndex].Name))
    {
        int chosen = -1;
        for (int i = 0; i < static_cast<int>(Presets.size()); ++i)
            if (NameSelectable(Presets[i].Name, i, i == PresetIndex)) chosen = i;
        ImGui::EndCombo();
        if (chosen >= 0)
        {
            PresetIndex = chosen;
            ApplyPreset();
        }
    }
    if (Features.size() < 2) return;
    // The fields edit the preset in use, so that the values survive the next ApplyPreset.
    CapturePreset& preset = Presets[PresetIndex];
    bool edited = false;
    const auto label = [](const OkulCameraFeature& f) { return f.Label.empty() ? f.Name.c_str() : f.Label.c_str(); };
    if (ImGui::Checkbox(label(Features[0]), &preset.FlipX)) edited = true;
    if (ImGui::Checkbox(label(Features[1]), &preset.FlipY)) edited = true;
    float* values[3] = {&preset.Exposure, &preset.Gain, &preset.Gamma};
    int floatIndex = 0;
    for (size_t i = 2; i < Features.size() && floatIndex < 3; ++i)
    {
        const OkulCameraFeature& feature = Features[i];
        if (!feature.IsFloat) continue;
        float* value = values[floatIndex++];
        // Only an edit is held to the limits: drawing leaves a stored value that lies outside
        // them (a camera taking less than the preset holds, a feature it lacks) as it is.
        if (ImGui::DragFloat(label(feature), value, 1.0f, feature.Min, feature.Max, "%.3f") && feature.Max > feature.Min)
            *value = std::clamp(*value, feature.Min, feature.Max);
        if (ImGui::IsItemDeactivatedAfterEdit()) edited = true;
    }
    if (edited) ApplyPreset();
}
