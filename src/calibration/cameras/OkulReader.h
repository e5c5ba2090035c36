// The calibration-camera reader: the one interface through which calibration code reaches a
// camera of any family, with its capture presets, camera features, newest frame and lens data.
#pragma once

#include "devices/ScrollingLog.h"

#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>
#include <rapidjson/fwd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class JsonWriter;
using JsonValue = rapidjson::Value;

struct PrimeCameraRecord;
struct VimbaCameraRecord;
struct DahengCameraRecord;
struct OkulCameraRecord;

enum OkulCameraKind : int32_t
{
    OkulCameraKind_None = 0,  // the bare reader, until a camera is chosen
    OkulCameraKind_Vimba = 1,
    OkulCameraKind_Daheng = 2,
    OkulCameraKind_Prime = 3,
};

// State of readers that fetch single images on request.
enum ImageRequestState : int32_t
{
    ImageRequestState_Idle = 0,
    ImageRequestState_Requested = 1,
    ImageRequestState_Received = 3,
    ImageRequestState_Done = 4,
    ImageRequestState_Failed = 5,
};

// One entry of the settings panel's "Mode" list.
struct CapturePreset
{
    std::string Name = "Default";
    bool FlipX = false;
    bool FlipY = false;
    float Exposure = 15000.0f;  // in the unit of the camera's exposure feature
    float Gain = 0.0f;
    float Gamma = 1.0f;
};

// The two presets every reader starts with; index 0 is the pose-estimation mode.
std::vector<CapturePreset> DefaultCapturePresets();

// One camera feature as the reader holds it. A reader's list starts with the two flip features
// (bool), followed by its float features in the order Exposure, Gain and, where the camera
// has it, Gamma: the presets, the limits in the settings JSON and FindFeature rely on it.
struct OkulCameraFeature
{
    std::string Name;
    bool IsFloat = false;
    bool Linked = false;  // the camera reported a feature of this name
    bool On = false;      // bool features
    float Value = 0.0f;   // float features
    float Min = 0.0f;
    float Max = 0.0f;
    std::string Label;    // shown in the settings; the name when empty
};

// Set while the Okul v2 capture collects camera pictures: readers then store frames as taken,
// without lens undistortion (the reconstruction works on the raw pictures with the lens). It is
// OkulRawFramesRequested, which UndistortFrame looks at.
std::atomic<bool>& OkulV2CaptureInProgress();

class OkulReader
{
public:
    OkulReader();
    virtual ~OkulReader();
    OkulReader(const OkulReader&) = delete;
    OkulReader& operator=(const OkulReader&) = delete;

    // The interface, in slot order. The base is what stands in before a camera is chosen.
    virtual std::string GetErrorText() { return {}; }
    virtual int FindFeature(const std::string& name);
    virtual void BindFeatures() {}
    virtual void ReadFeatures() {}
    virtual bool WriteFeatures() { return false; }
    virtual bool ApplyPreset() { return false; }
    virtual bool SpareQuery() { return false; }
    virtual void SelectCamera(PrimeCameraRecord* camera) { (void)camera; }
    virtual void SelectCamera(VimbaCameraRecord* camera) { (void)camera; }
    virtual void SelectCamera(DahengCameraRecord* camera) { (void)camera; }
    virtual void Update() {}
    virtual void SpareStep() {}
    virtual glm::ivec2 GetResolution() { return {0, 0}; }
    // Finds the camera whose id is the selected camera id in its family's discovered list and
    // selects it; when it is not there no camera is selected but the id is kept, for a later
    // search and for the next save. The bare reader has no family and does nothing.
    virtual void ReselectCamera();
    virtual void DrawSettings() {}
    virtual bool StartStream() { return false; }
    virtual bool StopStream() { return false; }
    virtual bool CloseCamera(bool gone);
    virtual void RequestFrame() {}
    virtual bool GetFrame(cv::Mat& out);
    virtual void WriteJson(JsonWriter& writer);
    virtual void ReadJson(const JsonValue& value) { (void)value; }

    // Lens members of the reader settings ("Lens", "Undistort", "Intrinsics", "Distortion"),
    // each read only when present.
    static void ReadLensJson(OkulReader& reader, const JsonValue& object);

    // The index of the preset in use, always inside the preset list (which is never empty).
    int ClampedPresetIndex() const;
    // Stores a newly taken frame (capture threads): runs the undistortion when the lens asks
    // for it, then keeps the result as the newest frame and raises the frame counter (back to 0
    // past wrapAbove, when that is above 0: the one value readers see).
    void StoreFrame(const cv::Mat& frame, int wrapAbove = 0);
    // Forgets the lens maps and matrices (a lens change); the next frame rebuilds the maps.
    void ReleaseLens();
    // A lens change as the device node makes it: the lens id, the maps and matrices released,
    // the lens's matrices looked up in the lens table. False when the table has no record of
    // the lens (the matrices stay empty and frames pass unchanged), unless the reader already
    // holds that lens with its own matrices (a project's): those are kept and it gives true.
    bool SetLens(int lensId);

    // Set between a successful StartStream and StopStream; capture threads run while it is.
    std::atomic<bool> Streaming{false};
    std::atomic<int> FrameCounter{0};  // raised by capture threads, read by the main thread
    cv::Mat NewestFrame;  // guarded by FrameMutex
    ScrollingLog Log;
    ImageRequestState RequestState = ImageRequestState_Idle;
    std::string SelectedCameraId;
    cv::Mat UndistortMap1, UndistortMap2;
    cv::Mat CameraMatrix;    // 3 x 3 doubles, empty when none
    cv::Mat Distortion;      // one row of doubles, empty when none
    bool SettingsPending = false;
    int LensId = 0;          // OkulLenseType_; with the matrices and maps under LensMutex
    std::atomic<bool> Undistort{false};  // switched on the main thread, read by capture threads
    OkulCameraKind CameraKind = OkulCameraKind_None;
    bool ClosedByReader = false;
    OkulCameraRecord* SelectedCamera = nullptr;  // not owned: a record of its family's list
    int PresetIndex = 0;
    std::mutex FrameMutex;
    // Guards the lens id, matrices and maps between the capture thread, which undistorts with
    // them, and the main thread, which changes the lens.
    std::mutex LensMutex;
    std::vector<CapturePreset> Presets;

protected:
    explicit OkulReader(OkulCameraKind kind);

    // The pieces every camera reader shares, for the readers' own slots.
    // Writes / reads the reader settings object: "Selected", "Settings", "Settings.Limits",
    // "Settings.Index", the lens members. Reading ends with ReselectCamera, ApplyPreset and
    // the settings marked pending.
    // Readers whose family keeps no lens data in its settings leave the lens members out.
    void WriteReaderSettings(JsonWriter& writer, bool lensMembers = true);
    void ReadReaderSettings(const JsonValue& value);
    // Copies the preset in use into the features (flips, then the float features, each
    // clamped to its limits); false when the reader has fewer features than that needs.
    bool CopyPresetToFeatures();
    // What every family's ApplyPreset does: the preset into the features, then WriteFeatures;
    // a failed write leaves the SDK's error text in the reader log. True.
    bool ApplyPresetToCamera();
    // What every family's DrawSettings draws: the camera as "name (deviceText)", the "Mode"
    // combo, a checkbox per flip feature and a drag field per float feature inside its limits;
    // a choice or a finished edit goes to the camera through ApplyPreset.
    void DrawFeatureSettings(const std::string& deviceText);
    // The float features (those after the two flips).
    int FloatFeatureCount() const;
    // Stores the record as the selected camera and copies its id (empty for null): what each
    // family's SelectCamera does.
    void SelectRecord(OkulCameraRecord* camera);

    std::vector<OkulCameraFeature> Features;
};
