// The crop rectangle behind the crop editor, saved with its owner as "Area", and the shared
// reader of that member.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"

#include <glm/vec2.hpp>

// Reads [x, y, width, height] from the array member `name`; false (with a log line when the
// member is present but malformed) unless it holds at least four numbers.
bool ReadJsonArea(const char* name, const JsonValue& object, float& x, float& y, float& width, float& height);

class CropBase : public VXObject
{
public:
    explicit CropBase(uint32_t id);
    ~CropBase() override;

    void WriteJson(JsonWriter& writer) override;
    virtual bool ReadJson(const JsonValue& object);

    VXProperty<glm::vec2> position;
    VXProperty<glm::vec2> size;
};
