// The camera readers of the two calibration-camera families, over the families' camera
// libraries (src/platform/sdk/vimba, src/platform/sdk/daheng), and the families' back ends for
// the camera search. On a machine without a library the reader still exists: it finds no
// camera and never streams, but keeps and writes back the settings it was read with.
//
// Both readers take one image per request on the main thread (RequestFrame, then Update).
#pragma once

#include "calibration/cameras/OkulReader.h"

#include <memory>
#include <string>

class VimbaReader : public OkulReader
{
public:
    VimbaReader();
    ~VimbaReader() override;

    std::string GetErrorText() override;
    void BindFeatures() override;
    void ReadFeatures() override;
    bool WriteFeatures() override;
    bool ApplyPreset() override { return ApplyPresetToCamera(); }
    void SelectCamera(VimbaCameraRecord* camera) override;
    void Update() override;
    glm::ivec2 GetResolution() override;
    void DrawSettings() override { DrawFeatureSettings(SelectedCameraId); }
    bool StartStream() override;
    bool StopStream() override;
    void RequestFrame() override { requested = true; }
    // No lens members: the family's settings never held them (they are still read).
    void WriteJson(JsonWriter& writer) override { WriteReaderSettings(writer, false); }
    void ReadJson(const JsonValue& value) override { ReadReaderSettings(value); }

    int LastError = 0;

private:
    bool requested = false;
    std::string openId;  // the camera opened by StartStream
};

class DahengReader : public OkulReader
{
public:
    DahengReader();
    ~DahengReader() override;

    std::string GetErrorText() override { return lastError; }
    void BindFeatures() override;
    void ReadFeatures() override;
    bool WriteFeatures() override;
    bool ApplyPreset() override { return ApplyPresetToCamera(); }
    void SelectCamera(DahengCameraRecord* camera) override;
    // One step of the capture: requested, received, done (or failed), back to idle.
    void Update() override;
    glm::ivec2 GetResolution() override;
    void DrawSettings() override { DrawFeatureSettings(SelectedCameraId); }
    bool StartStream() override;
    bool StopStream() override;
    void RequestFrame() override;
    void WriteJson(JsonWriter& writer) override { WriteReaderSettings(writer, true); }
    void ReadJson(const JsonValue& value) override { ReadReaderSettings(value); }

private:
    std::string lastError;
    std::string openSerial;
};

// A new reader of the family (Vimba or Daheng); null for other kinds.
std::shared_ptr<OkulReader> MakeOkulReaderOfKind(OkulCameraKind kind);
// The camera search of both families through their libraries (OkulCameraDiscovery's back ends).
void InstallOkulCameraLibraryBackEnds();
