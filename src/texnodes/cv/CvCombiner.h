// The setup object of one CV Combine node: how the warped images are merged, one placement
// quad per image input (in input order), the editor's selection and scratch values and a
// preview of the last combined image. The node's editor window owns it; main thread only.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"
#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"

#include <glm/vec2.hpp>

#include <rapidjson/fwd.h>
#include <vector>

class VPolygonCombiner;
using JsonValue = rapidjson::Value;

enum VCVCombineNodeOperationType_ : int32_t
{
    CvCombine_None = 0,  // layering, image 0 on top
    CvCombine_Sum = 1,   // saturating sum
    CvCombine_Max = 2,
    CvCombine_Min = 3,   // each image white outside its quad; black where none lies
};
// "None", "Sum", "Max", "Min"; null outside 0..3.
const char* CvCombineOperationLabel(int32_t operation);

class CVCombiner : public VXObject
{
public:
    enum PropertyId : uint32_t
    {
        Prop_OperationType = 220,
    };
    explicit CVCombiner(uint32_t id);
    // Removes every polygon, last first.
    ~CVCombiner() override;

    // "OperationType", then "Polygons": each polygon's identity and members.
    void WriteJson(JsonWriter& writer) override;
    // The polygons held are removed; "OperationType" is stored without a record and each
    // entry of "Polygons" becomes a polygon (entries without a reference are skipped).
    void ReadJson(const JsonValue& object);

    // A new quad named "Polygon %d" after the number held before it, appended.
    VPolygonCombiner* CreatePolygon();
    // A quad from its stored JSON, read and appended; false for an entry without a reference.
    bool CreatePolygonFromJson(const JsonValue& json);
    // Adopts the polygon: its parent becomes the owner; its placement counts as changed.
    void AddPolygon(VPolygonCombiner* polygon);
    void RemoveLastPolygon();
    // Sets the owner and every polygon's parent.
    void SetOwner(uint32_t ownerId);

    // The first polygon whose shape mask covers the point (quad coordinates, y up), −1 for
    // none. Disabled polygons answer with their last rendered mask.
    int PolygonAt(glm::vec2 point) const;
    // Every polygon with a dirty mesh gets a new shape mask of W x H: white outside, yellow
    // (blue 0) inside. Disabled ones keep their old mask.
    void RenderPolygonMasks(int width, int height);
    // The editor's side panel: the polygon list, the mode and the selected polygon's edits.
    void DrawSettings();
    // The side panel's "Apply": an axis-aligned rectangle of the popup's size (each side held
    // to 0.01..256) from corner 0, one undo step; the popup's value goes back to 0.5 x 0.5.
    void ApplyScale(VPolygonCombiner& polygon);
    // The side panel's "Rotate 90": corner j takes corner j + 1's place, one undo step.
    void RotateCorners(VPolygonCombiner& polygon);

    VPolygonCombiner* Polygon(size_t index) const { return index < polygons.size() ? polygons[index] : nullptr; }
    VPolygonCombiner* SelectedPolygon() const
    {
        return selectedPolygon >= 0 ? Polygon(static_cast<size_t>(selectedPolygon)) : nullptr;
    }
    // Selects the polygon (−1: none) with all its corners.
    void SelectPolygonWithCorners(int index);

    VXProperty<int32_t> OperationType;
    uint32_t owner = kNullObjectRef;
    std::vector<VPolygonCombiner*> polygons;  // owned
    std::vector<bool> polygonChanged;
    int selectedPolygon = -1;
    std::vector<int32_t> selectedPoints;
    glm::vec2 editStart{0.0f, 0.0f};
    // The corner editStart belongs to, −1 while no corner field is being edited.
    int editCorner = -1;
    glm::vec2 scale{0.5f, 0.5f};
    NodeTextureRef preview;
};
