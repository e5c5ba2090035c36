// Content areas: rectangles in the pixel space of one owner. An input area cuts a rectangle out
// of a content object's content; an output area places the picture of one input area on a
// target (a video output or a stage object that receives content); an OutputContent is the
// root block covering a whole video output.
//
// Coordinates: an owner's pixel space has its origin at the owner's top-left corner, x to the
// right, y down. UlDock and Resolution hold the rectangle on the owner in those pixels (after a
// turn by 90 or 270 degrees Resolution is the turned rectangle). Relative space is the pixel
// space divided by the owner resolution: (0, 0) top-left, (1, 1) bottom-right; RelRect and
// CornerCache live there. Rot turns the picture clockwise about the rectangle's centre, FlipH
// and FlipV mirror it; the drawing code of the outputs and stage objects applies them.
#pragma once

#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "core/object/VXItemCollection.h"
#include "catalogue/NodeWindowOwner.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <string>
#include <vector>

class ViewportActor;
class VideoOutput;
class ContentSource;
class ContentSourceCollection;
class InputContentArea;

// Property ids of the area properties, as undo records and live edits address them.
enum ContentAreaPropertyId : uint32_t
{
    AreaProp_UlDock = 43,
    AreaProp_Resolution = 44,
    AreaProp_Rot = 45,
    AreaProp_FlipH = 220,
    AreaProp_FlipV = 221,
    AreaProp_UseLayout = 222,
};

// Handle numbers of the maps windows' hover codes.
enum AreaHandle : int32_t
{
    AreaHandle_TopLeft = 3,
    AreaHandle_TopRight = 4,
    AreaHandle_BottomRight = 5,
    AreaHandle_BottomLeft = 6,
    AreaHandle_Top = 7,
    AreaHandle_Right = 8,
    AreaHandle_Bottom = 9,
    AreaHandle_Left = 10,
};

constexpr int32_t kInputAreaDragKind = 13;

// Where a move or resize snapped: the guide lines (relative) the windows draw.
struct AreaSnapResult
{
    float GuideX = 0.0f;
    float GuideY = 0.0f;
    bool SnappedX = false;
    bool SnappedY = false;
};

// What areas read of the parts around them. Each hook left empty gives the stated default.
struct ContentAreaHooks
{
    // The "Snapping" preference, screen pixels. Default: 16.
    std::function<int()> snappingPixels;
    // The graphics driver's largest texture side, read at start-up. Default: 16384.
    std::function<int()> maxTextureSize;

    // An area's layout is a node graph (the area editor) that comes with that editor; until
    // it is installed areas have no layouts. create makes the editor object for the area with
    // the id given and builds its default graph (json null) or reads the JSON given.
    std::function<VXObject*(class ContentArea& area, uint32_t id, const JsonValue* json)> createLayout;
    // The texture at the layout's "Output texture" node when it produced one this frame.
    std::function<NodeTextureRef(VXObject& layout)> layoutOutput;
    // Opens the layout's window and gives it focus.
    std::function<void(VXObject& layout)> openLayout;
};
ContentAreaHooks& GetContentAreaHooks();

class ContentArea : public VXObject, public NodeWindowOwner
{
public:
    explicit ContentArea(uint32_t id);
    // Removes the layout with it.
    ~ContentArea() override;

    // slot 0: the keys of the area, then WriteLinkJson; the caller wrote the identity.
    void WriteJson(JsonWriter& writer) override;
    // slot 1
    void OnPropertyChanged(int propertyId) override;
    // slot 5: the area's picture; the base has none.
    virtual NodeTextureRef GetTexture() { return nullptr; }
    // slot 6: the rotate and flip menu (output areas).
    virtual void DrawTransformMenu() {}
    // slot 7: the layout menu.
    virtual void DrawLayoutMenu() {}
    // slot 8: the keys that link the area to its owner.
    virtual void WriteLinkJson(JsonWriter& writer) { (void)writer; }

    // Every key optional; no undo records, no notifications; ends with UpdateRelativeRect.
    void ReadJson(const JsonValue& value);

    // ---- geometry ----
    void UpdateRelativeRect();
    // The corners top-left, top-right, bottom-right, bottom-left in relative space, from the
    // pixel values or from RelRect.
    void GetCornerPoints(std::vector<glm::vec2>& out, bool fromPixels) const;
    // The closing step of every geometry edit: rebuilds CornerCache from the pixel values
    // (and RelRect too the first time).
    void RefreshCorners();
    void Rotate(bool counterClockwise);
    // The turn the picture is drawn with, in whole degrees from 0 to 359.
    int DrawnTurnDegrees() const;
    // Owner pixels, no snapping (keyboard nudge).
    void MoveBy(glm::vec2 delta);
    // Screen pixels; snap points in relative space. moved gets the distance moved, screen px.
    AreaSnapResult MoveWithSnap(glm::vec2 delta, const std::vector<glm::vec2>& snapPoints, glm::vec2& moved);
    AreaSnapResult ResizeByHandle(glm::vec2 delta, int32_t handle, const std::vector<glm::vec2>& snapPoints,
                                  glm::vec2& moved);
    // UL.X, UL.Y, Width, Height fields of the inspectors, then slot 6.
    void DrawGeometryFields();

    // ---- layout ----
    void CreateLayout();
    void DeleteLayout();
    void OpenLayout();
    bool HasLayout() const { return Layout != nullptr; }
    // The layout is the area's node program.
    VLayerWindow* OwnedNodeWindow() override;

    bool RefreshTexture = true;
    std::string IdText;
    glm::vec2 ViewScale{0.0f};
    glm::vec2 OwnerResolution{0.0f};
    glm::vec4 RelRect{0.0f};
    VXProperty<glm::ivec2> UlDock;
    VXProperty<glm::ivec2> Resolution;
    VXProperty<float> Rot;
    VXProperty<bool> FlipH;
    VXProperty<bool> FlipV;
    VXProperty<bool> UseLayout;
    // The area editor object (a node graph processing the area's picture); owned.
    VXObject* Layout = nullptr;
    bool CornerCacheStale = true;
    bool RelRectStale = true;
    std::vector<glm::vec2> CornerCache = std::vector<glm::vec2>(4, glm::vec2(0.0f));
    bool MarkedForDeletion = false;
    int32_t HighlightFromOutput = 0;
    int32_t HoverCode = 0;
    int32_t SelectMode = 0;
    bool LegacyGeometry = false;
    glm::vec2 LegacySize{0.0f};
    glm::vec2 LegacyCenter{0.0f};

protected:
    // An inspector field was edited and its edit is not committed yet.
    bool mFieldsEdited = false;
    // The layout from an "AreaEditor" value by the readers' id rule.
    void ReadLayoutJson(const JsonValue& value);
    void WriteLayoutJson(JsonWriter& writer);
};

class InputContentArea : public ContentArea, public VDragDropItem
{
public:
    InputContentArea(uint32_t id, ViewportActor* object, bool wholeSource = false);
    ~InputContentArea() override;

    std::string GetDragLabel() override { return "Content area"; }
    NodeTextureRef GetTexture() override;
    void WriteLinkJson(JsonWriter& writer) override;
    // The base reader; flips are never kept on input areas (each one read gives a warning).
    void ReadJson(const JsonValue& value);

    // Renders this frame's picture: the part of the object's content that the area covers
    // (the whole content with whole). A given texture is drawn instead of the object's
    // content, stretched to the content's size.
    void RenderFromSource(bool whole, const NodeTextureRef& texture);

    static InputContentArea* FromJson(uint32_t id, const JsonValue& value, ViewportActor* object);
    // The JSON id rule; null when the element holds no valid reference.
    static InputContentArea* FromJsonRef(const JsonValue& value, ViewportActor* object);

    ViewportActor* Object = nullptr;
    ContentSource* Owner = nullptr;
    GlFboRef Picture;
    bool WholeSource = false;

private:
    // The content itself, while the cut would only copy it whole at its own size; the area's
    // picture then is this one, not Picture's.
    NodeTextureRef mHanded;
    // What the picture was last cut from; the same source picture, unchanged, cut the same
    // way needs no new pass.
    struct CutKey
    {
        unsigned texture = 0;
        uint64_t generation = 0;
        uint64_t target = 0;
        glm::ivec2 contentSize{0}, offset{0};
        bool operator==(const CutKey&) const = default;
    };
    CutKey mLastCut;
};

class OutputContentArea : public ContentArea
{
public:
    OutputContentArea(uint32_t id, InputContentArea* inputArea);

    NodeTextureRef GetTexture() override;
    void DrawTransformMenu() override;
    void DrawLayoutMenu() override;
    void WriteLinkJson(JsonWriter& writer) override;
    // The base reader, then the layout from "AreaEditor".
    void ReadJson(const JsonValue& value);

    static OutputContentArea* FromJson(uint32_t id, const JsonValue& value, InputContentArea* inputArea);
    static OutputContentArea* FromJsonRef(const JsonValue& value, InputContentArea* inputArea);

    // The label drawn for the area: "A" to "Z", then "AA", "AB" ... (Letter is 65 + its place).
    std::string LetterText() const;

    InputContentArea* InputArea = nullptr;  // not owned
    ContentSourceCollection* Owner = nullptr;
    int32_t Letter = 65;
};

// The block covering a whole video output (its root block).
class OutputContent : public ContentArea
{
public:
    OutputContent(uint32_t id, VideoOutput* output);
    void DrawLayoutMenu() override;

    VideoOutput* Output = nullptr;
};
