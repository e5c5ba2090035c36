// Crop rectangle persistence.
#include "ui/CropBase.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"

#include <rapidjson/document.h>

bool ReadJsonArea(const char* name, const JsonValue& object, float& x, float& y, float& width, float& height)
{
    const JsonValue* area = nullptr;
    if (!FindJsonContainerMember(name, object, area) || !area) return false;
    // Anything but an array of at least four numbers is refused as a whole, so that no
    // half-read rectangle reaches the owner.
    if (!area->IsArray() || area->Size() < 4)
    {
        LogMessage("Json", LogLevel_Warning, "Ignoring \"%s\": expected an array of four numbers.", name);
        return false;
    }
    float v[4];
    for (rapidjson::SizeType i = 0; i < 4; ++i)
    {
        const JsonValue& e = (*area)[i];
        if (!e.IsNumber())
        {
            LogMessage("Json", LogLevel_Warning, "Ignoring \"%s\": element %u is not a number.", name, i);
            return false;
        }
        v[i] = static_cast<float>(e.GetDouble());
    }
    x = v[0];
    y = v[1];
    width = v[2];
    height = v[3];
    return true;
}

CropBase::CropBase(uint32_t id)
    : VXObject(id, VXType_Crop), position(this, 1, glm::vec2(0.0f), RecordPropertyChange),
      size(this, 2, glm::vec2(0.0f), RecordPropertyChange)
{
    AddProperty(&position);
    AddProperty(&size);
}

CropBase::~CropBase() = default;

void CropBase::WriteJson(JsonWriter& w)
{
    w.Key("Area");
    w.StartArray();
    w.Float(position.current.x);
    w.Float(position.current.y);
    w.Float(size.current.x);
    w.Float(size.current.y);
    w.EndArray();
}

bool CropBase::ReadJson(const JsonValue& object)
{
    float x = 0, y = 0, w = 0, h = 0;
    if (!ReadJsonArea("Area", object, x, y, w, h)) return false;
    position.SetSilently(glm::vec2(x, y));
    size.SetSilently(glm::vec2(w, h));
    return true;
}
