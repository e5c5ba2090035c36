// The crop rectangle behind the crop editor: its upper-left and bottom-right corners in
// normalised image coordinates (y down), saved with its owner as "Area", and the shared reader
// of that member.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"

#include <glm/vec2.hpp>

// Reads [x, y, width, height] from the array member `name`; false (with a log line when the
// member is present but malformed) unless it holds at least four numbers.
bool ReadJsonArea(const char* name, const JsonValue& object, float& x, float& y, float& width, float& height);

// Whole pixels of a crop measure: `size` (the picture's width or height) times `fraction` (a
// corner, or the difference of the two), cut toward zero or, with `roundUp`, up. A product
// within the fraction's float rounding of a whole number is that number: 117 of 200 pixels is
// stored as 0.585, which a float holds as 0.58499998, and cut plainly it gave pixel 116.
// `magnitude` is the largest corner the fraction was made from (the rounding grows with it).
double CropPixels(double size, double fraction, double magnitude, bool roundUp = false);

class CropBase : public VXObject
{
public:
    enum PropertyId : uint32_t
    {
        Prop_UpperLeft = 220,
        Prop_BottomRight = 221,
    };
    // The whole image: (0, 0) to (1, 1). Nothing keeps the corners in order.
    explicit CropBase(uint32_t id);
    ~CropBase() override;

    // "Area": [left, top, right, bottom].
    void WriteJson(JsonWriter& writer) override;
    // Both corners from "Area" without records; false (nothing changed) without a usable one.
    virtual bool ReadJson(const JsonValue& object);

    // Set by the node while an input pin gives the corner instead of the editor.
    bool upperLeftOverridden = false;
    bool bottomRightOverridden = false;
    VXProperty<glm::vec2> upperLeft;
    VXProperty<glm::vec2> bottomRight;
};
