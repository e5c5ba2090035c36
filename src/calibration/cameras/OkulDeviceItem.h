// The device-node base of every camera that takes part in calibration by camera: the lens and
// undistort settings handed to the node's reader, an image mask of rectangular areas that
// blacks out (or keeps only) parts of every frame, its inspector section and on-image editor,
// their JSON, and the operations through which the calibration reaches any camera node
// without knowing its kind. Main thread only.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "devices/VDeviceNode.h"
#include "texnodes/PolygonObjects.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <imgui.h>
#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>
#include <string>

class GlTexture;
class OkulReader;

class OkulDeviceItem : public VDeviceNode
{
public:
    enum PropertyId : uint32_t
    {
        Prop_Lens = 74,
        Prop_Mask = 75,
        Prop_MaskList = 97,
        Prop_Inverse = 103,
        Prop_Undistort = 120,
    };

    // typeId: the concrete camera node's device type (10024 for the Okul camera).
    OkulDeviceItem(uint32_t id, int32_t typeId, const glm::vec2& position);
    ~OkulDeviceItem() override;

    // ---- what the calibration asks of any camera node ----
    // Asks for a new frame and for the preview to be made from it.
    virtual void RefreshPreview() {}
    virtual void ResetFrameCounter() {}
    virtual bool IsStreaming() { return false; }
    // Whether the camera is in its pose-estimation preset ("3DCal"), which the projector
    // calibration refuses.
    virtual bool IsIn3DCalPreset() { return false; }
    virtual std::shared_ptr<OkulReader> GetReader() { return nullptr; }
    // Frame size (width, height); (0, 0) while none is known.
    virtual glm::ivec2 GetResolution() { return {0, 0}; }
    // The reader's frame counter of the frame the node last took into Frame; consumers compare
    // it for inequality with the value they saw last. -1 for nodes without one.
    virtual int GetFrameCounter() { return -1; }
    // Number of preview textures made so far; -1 for nodes without one.
    virtual int GetPreviewCount() { return -1; }
    virtual bool RequestFrame() { return false; }
    // Cameras that can report objects instead of images switch to it; the mode number used.
    virtual int SetCaptureMode(bool objects) { (void)objects; return 0; }

    // ---- the mask ----
    // The frame ANDed with the mask in place; false (frame unchanged) when the frame or the
    // mask is empty or they differ in size or type.
    bool ApplyMask(cv::Mat& frame);
    // Rebuilds the mask for Frame's size when it is dirty or an area changed; true when a new
    // mask was made. Without a frame the request stays pending.
    bool RebuildMask();
    void MarkMaskDirty() { maskDirty = true; }
    bool IsMaskDirty() const { return maskDirty; }
    // The inspector section "Mask"; true when the Mask switch changed while it was drawn.
    bool DrawMaskSettings();
    // Draws and edits the areas over the camera preview: origin is the screen position of the
    // preview's top-left corner, size its width and height in pixels.
    void DrawMaskEditor(ImDrawList* drawList, const ImVec2& origin, const ImVec2& size);
    // A new area named "M%02d" after the count of areas, appended as one undo step.
    VXSimplePolygon* AddMaskArea();
    // The area taken out of the list and removed as one undo step; false when not listed.
    bool RemoveMaskArea(VXSimplePolygon* area);

    // "Undistort", "Lens", "Mask", "Inverse" and, when there are areas, "MaskList", written
    // into the derived node's open device object.
    void WriteItemJson(JsonWriter& writer);
    // Present members set their properties; "MaskList" areas are appended to those already
    // there. Marks the mask dirty.
    void ReadItemJson(const JsonValue& object);

    // The property-change handling every camera node shares: the mask made dirty by Mask,
    // Inverse and the areas. True when the id was one of the mask's.
    bool HandleMaskPropertyChange(int propertyId);

    cv::Mat Frame;      // the current camera frame, after masking
    cv::Mat MaskImage;  // 8-bit one channel of the frame's size; empty while masking is off
    // Set after the device JSON was read; the next frame step applies the lens and clears it
    // once the lens table had it.
    int LensPending = 0;

    // ---- properties, in property-list order ----
    VXProperty<bool> Undistort;               // 120
    VXProperty<OkulLenseType_> Lens;          // 74
    VXProperty<bool> Mask;                    // 75: "Enable"
    VXProperty<bool> Inverse;                 // 103: off, areas are black; on, only areas pass
    VXObjectCollectionProperty<VXSimplePolygon> MaskAreas;  // 97, drawing order (last on top)

    // An [r, g, b] array of numbers; false (out unchanged) for anything else.
    static bool ReadColourArray(const JsonValue& value, glm::vec3& out);

protected:
    // The camera's box in the Devices window: "Receive" on Running (only on the Primary), the
    // stream's state and, with the box's thumbnail on, the preview named thumbnailName.
    void DrawReceiveBox(bool streaming, const GlTexture* preview, const std::string& thumbnailName);
    // The "Undistort" switch and, while it is on, the lens choice: onUndistort runs when the
    // switch changed, onLens after another lens was set.
    void DrawUndistortSettings(const std::function<void()>& onUndistort, const std::function<void()>& onLens);

private:
    // Which handle of an area the pointer is over: 1 corner 1, 2 corner 2, 3 the rectangle.
    struct AreaHover
    {
        bool corner1 = false, corner2 = false, body = false;
    };
    std::vector<AreaHover> hover;
    std::vector<glm::vec2> dragStart;  // the corners of the area being dragged, at the press
    bool maskDirty = true;
};
