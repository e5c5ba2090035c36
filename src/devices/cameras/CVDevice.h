// The common base of the computer-vision camera devices (depth and industrial cameras): the
// device's preview texture, a region-of-interest polygon in normalised frame coordinates with
// its two switches, the raster of that polygon as an 8-bit mask ANDed onto camera frames, the
// JSON of the mask keys, the mask editor of the inspector, a texel picker on the preview
// (Ctrl+click) and, in remote-support mode, an export of the preview as a PNG file.
//
// Threads: everything runs on the main thread except ApplyMask, which a device may call from
// its frame thread. The polygon and the two switches reach that thread as one copy taken under
// a lock whenever one of them changes; the raster belongs to the thread that masks.
#pragma once

#include "core/object/VXPrimitiveCollectionProperty.h"
#include "core/util/CvMatSlot.h"
#include "devices/VDeviceNode.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GlTexture;
class JsonWriter;

namespace cv
{
class Mat;
}

inline constexpr uint32_t kCvUseMaskPropertyId = 303;
inline constexpr uint32_t kCvInvertMaskPropertyId = 304;
inline constexpr uint32_t kCvMaskNodesPropertyId = 305;

// What ApplyMask rasterises: a copy of the polygon and the switches, with the change flag.
struct CvMaskSettings
{
    bool useMask = false;
    bool invertMask = false;
    std::vector<glm::vec2> nodes;
    bool dirty = true;  // the raster must be drawn again from the polygon
};

// Fills mask (8-bit, one channel, already sized) from the polygon: 255 inside and 0 outside,
// or the reverse when inverted. Vertices are normalised; a pixel point is (x·cols, y·rows)
// truncated toward zero. Fewer than three vertices leave the whole mask at its outside value.
void RasteriseCvMask(cv::Mat& mask, const std::vector<glm::vec2>& nodes, bool invert);

// The index at which a vertex at the normalised point goes into the polygon: between the two
// ends of the edge whose midpoint (in pixels of a width × height picture) is nearest, so the
// closing edge (last, first) gives 0. An empty polygon gives 0.
int FindPolygonInsertIndex(const std::vector<glm::vec2>& nodes, glm::vec2 point, int width, int height);

class CVDevice : public VDeviceNode
{
public:
    // typeId: the derived device's type id (DeviceTypes.h).
    CVDevice(uint32_t id, int32_t typeId, const glm::vec2& position);
    ~CVDevice() override;

    // The mask properties mark the raster for a redraw and hand their values to the frame path.
    void OnPropertyChanged(int propertyId) override;
    // The preview; null while there is none.
    std::shared_ptr<NodeTexture> GetTexture() override;
    // A device without keys of its own writes and reads just the mask keys.
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    // The shared "Receive" checkbox on Running: one undo record when its edit ends.
    void DrawReceiveToggle() override;

    // ---- for the derived devices ----
    // The three mask keys, into the object the device has opened / from the device's object.
    // A missing key keeps the current value; a boolean is true only for JSON true; "maskNodes"
    // must be an array whose entries are [number, number] (anything else is skipped and logged).
    void WriteMaskJson(JsonWriter& writer) const;
    void ReadMaskJson(const JsonValue& value);

    // The mask section of the inspector: "Mask area", "Invert mask", the preview with the
    // polygon's handles (drag, double-click or right-click to insert or remove, each one undo
    // record), the texel picker and, in remote-support mode, "Export". True when the mask
    // settings or vertices changed in this frame. Needs the texture.
    bool DrawMaskEditor();
    // Masks an 8-bit single-channel frame in place. With the mask off the raster is dropped;
    // the first frame after the mask is switched on makes the raster and passes unmasked; a
    // frame of another size than the raster's makes it anew for that size. Any thread.
    void ApplyMask(const std::shared_ptr<cv::Mat>& frame);
    // The index a vertex inserted at the normalised point takes (FindPolygonInsertIndex over
    // the texture's size, or a 1 × 1 picture without texture).
    int FindMaskInsertIndex(glm::vec2 point) const;

    // Where the last DrawMaskEditor showed the picture on screen: left, top, width, height.
    glm::vec4 MaskEditorImageRect() const { return editorRect; }

    // Replaces the preview with the image (8-bit grey, BGR or BGRA; deeper images are scaled to
    // bytes), making the texture anew when its size changed. Row 0 is shown at the top. An
    // empty image drops the preview. Main thread, current GL context.
    bool SetPreviewImage(const cv::Mat& image);
    // Drops the preview. A vertex drag in the editor ends with it: its handle is not drawn
    // again, so no release would ever close the drag's change batch. Main thread.
    void DropPreview();
    const std::shared_ptr<GlTexture>& PreviewTexture() const { return texture; }

    // The picker's work: reads the preview back and stores the texel at the normalised point
    // (0,0 top-left as shown) as the picked colour (alpha 255 for pictures without alpha).
    // False without a preview.
    bool PickTexel(glm::vec2 point);
    const std::array<uint8_t, 4>& PickedColour() const { return pickedColour; }
    // Writes the preview, upright, into the project's "Exports" folder under the device's
    // name; the written path, or empty when there is no preview or the write failed.
    std::string ExportPreviewPng();

    // The raster (a shared reference) and its change counter, under the mask lock.
    CvMatSlot MaskRaster() const;
    // The copy the frame path works from.
    CvMaskSettings MaskSettingsCopy() const;
    // Hands the current polygon and switches to the frame path (done by the mask properties'
    // changes and by ReadMaskJson; a device that edits the items directly calls it).
    void PublishMaskSettings();
    // Told after every PublishMaskSettings: a device that masks elsewhere (its reader) passes
    // the settings on.
    virtual void OnMaskSettingsChanged() {}

    VXProperty<bool> UseMask;                   // 303
    VXProperty<bool> InvertMask;                // 304
    VXCollectionProperty<glm::vec2> MaskNodes;  // 305

protected:
    std::shared_ptr<GlTexture> texture;

private:
    PropertyCallback MaskChangeCallback();

    // Ends a vertex drag that its handle will not see released: the batch of the drag goes to
    // undo and the peers as the one edit it is.
    void EndMaskDrag();

    std::array<uint8_t, 4> pickedColour{0, 0, 0, 0};
    uint32_t maskDragHandle = 0;  // the ImGui id of the handle whose drag holds the open batch
    mutable std::mutex maskLock;  // guards maskSettings and maskRaster
    CvMaskSettings maskSettings;
    CvMatSlot maskRaster;
    glm::vec2 popupPoint{0.0f, 0.0f};  // where "Add point here" inserts
    glm::vec4 editorRect{0.0f};
};

// The polygon the mask starts with and "Reset" gives back: the whole frame.
std::vector<glm::vec2> DefaultCvMaskNodes();
