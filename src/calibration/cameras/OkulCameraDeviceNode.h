// The calibration camera of the Devices window (device 10024): holds one camera reader (a
// bare reader until a camera is chosen), starts and stops its stream with Running, takes
// each new frame into its own image, masks it, keeps a preview texture and draws the camera
// choice, preview, mask, undistortion and the reader's log. The calibration reaches it only
// through the OkulDeviceItem operations. Main thread only.
#pragma once

#include "calibration/cameras/OkulDeviceItem.h"
#include "render/shaders/GlTexture.h"

#include <glm/vec3.hpp>

#include <memory>

class OkulReader;

class OkulCameraDeviceNode : public OkulDeviceItem
{
public:
    enum CameraPropertyId : uint32_t
    {
        Prop_EditColor = 70,
        Prop_LivePreview = 221,
    };

    OkulCameraDeviceNode(uint32_t id, const glm::vec2& position);
    ~OkulCameraDeviceNode() override;

    // ---- device slots ----
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool IsRunning() override;
    void DrawReceiveToggle() override;
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    std::string GetInfoText() override { return NameText(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override;

    // ---- what the calibration asks ----
    void RefreshPreview() override;
    void ResetFrameCounter() override;
    bool IsStreaming() override;
    bool IsIn3DCalPreset() override;
    std::shared_ptr<OkulReader> GetReader() override { return Reader; }
    glm::ivec2 GetResolution() override;
    int GetFrameCounter() override { return lastFrameId; }
    int GetPreviewCount() override { return previewVersion; }
    bool RequestFrame() override;

    // The reader in use; a test or the camera choice puts another in its place (the old one's
    // stream is stopped first).
    void SetReader(std::shared_ptr<OkulReader> reader);
    // The lens change the inspector and the property make: the reader's lens id, its maps and
    // matrices released and the lens's looked up by id; a lens the table does not have is
    // warned about ("Failed to load undistort data") and false.
    bool ApplyLens();
    // Writes the preview as an upright grey PNG under the device's name; the path written, or
    // empty when there is no preview or the write failed.
    std::string ExportPreview();
    const std::shared_ptr<GlTexture>& PreviewTexture() const { return previewTexture; }

    std::shared_ptr<OkulReader> Reader;
    VXProperty<glm::vec3> EditColor;   // 70
    VXProperty<bool> LivePreview;      // 221: while running, a new frame every frame

private:
    bool previewRefresh = false;
    int lastFrameId = 0;
    int previewVersion = 0;
    std::shared_ptr<GlTexture> previewTexture;
    bool runningCopy = false;
};

// Makes the Okul camera a device of the Devices window (its maker in the device class table).
void RegisterOkulCameraDevice();
