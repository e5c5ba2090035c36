// "Combine CV images": the CV Combine node's editor. It shows the node's combined image at the
// window's zoom, outlines every placement quad, lets the user pick one quad and drag, nudge or
// renumber its corners, move the whole quad and reshape it from a right-click menu; the side
// panel holds the highlight colour and the combiner's setup. The window owns the combiner.
#pragma once

#include "ui/windows/VSetupWindow.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

class CVCombiner;
class VPolygonCombiner;

class VCVCombineWindow : public VSetupWindow
{
public:
    // Takes ownership of the combiner (removed from the object list with the window).
    explicit VCVCombineWindow(CVCombiner* combiner);
    ~VCVCombineWindow() override;

    void DrawSidePanel(unsigned options) override;
    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    // The rubber band selects the selected quad's corners inside it.
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    void SelectRectAdd(const glm::vec2& start, const glm::vec2& end) override;
    bool UsesArrowKeys() override { return true; }

    // {"EditCol": [r, g, b], "Labels": bool, "Base": identity and the combiner's members}.
    void WriteJson(JsonWriter& writer) override;
    // "EditCol", "Labels" (true turns labels on, anything else off, absent leaves them) and
    // "Base" through the combiner's reader.
    void ReadJson(const JsonValue& value) override;

    // Moves the selected corners by the mouse movement d (pixels) over a picture of the
    // displayed size; with Shift only along the closer axis. A corner that would make its quad
    // concave stays where it is.
    void DragSelectedPoints(VPolygonCombiner& polygon, glm::vec2 d, glm::vec2 displayed);
    // Arrow keys: nudge the selected corners (one undo step per hold), or with Shift step
    // the one selected corner to the next or previous one.
    void HandleKeys(VPolygonCombiner& polygon, glm::vec2 displayed);
    // The right-click menu's reshapes, each one undo step.
    enum class Reshape
    {
        FitToFull,
        Scale2x,
        ScaleHalf,
        Rotate90,
        RotateMinus90,
    };
    void ApplyReshape(VPolygonCombiner& polygon, Reshape reshape);

    // Where a normalised point of the picture lies on screen in the last frame.
    glm::vec2 PictureToScreen(glm::vec2 p) const { return pictureOrigin + p * pictureSize; }

    CVCombiner* combiner = nullptr;
    bool labels = true;
    glm::vec2 lastClick{0.0f, 0.0f};
    // The node's image size; below 1 in either component: not set.
    glm::ivec2 resolution{0, 0};
    bool nudgeOpen = false;
    // The last frame's picture placement on screen.
    glm::vec2 pictureOrigin{0.0f, 0.0f};
    glm::vec2 pictureSize{0.0f, 0.0f};

private:
    void SelectPolygonAt(glm::vec2 normalised, bool withCorners);
    // Hands the open nudge batch to the undo system on the quad it was opened on, when that
    // quad is still the combiner's.
    void CloseNudge();
    bool mMoveStarted = false;
    // The quad the open nudge batch belongs to; compared with the combiner's list, never read
    // through unless it is still there.
    VPolygonCombiner* mNudgePolygon = nullptr;
    // A corner or the move handle is held by the mouse and has the corners' batch open.
    bool mPointerGesture = false;
    // A left press on the picture or beside it, picked when the button comes up unless it
    // became a rubber band of more than this many screen pixels.
    static constexpr float kPickBandMinimum = 10.0f;
    bool mPickPending = false;
    bool mPickOnPicture = false;
    glm::vec2 mPickAt{0.0f, 0.0f};
};
