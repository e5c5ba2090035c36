// Crop rectangle: its two corners and their "Area" record.
#include "ui/CropBase.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>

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
        // A number beyond what a float holds would put a corner at infinity.
        const double d = e.GetDouble();
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
        {
            LogMessage("Json", LogLevel_Warning, "Ignoring \"%s\": element %u is out of range.", name, i);
            return false;
        }
        v[i] = static_cast<float>(d);
    }
    x = v[0];
    y = v[1];
    width = v[2];
    height = v[3];
    return true;
}

double CropPixels(double size, double fraction, double magnitude, bool roundUp)
{
    const double exact = size * fraction;
    // Four times the rounding a float corner and a difference of two carry.
    const double slack = std::fabs(size) * std::max(1.0, std::fabs(magnitude)) * 0x1p-21;
    const double nearest = std::round(exact);
    if (std::fabs(exact - nearest) <= slack) return nearest;
    return roundUp ? std::ceil(exact) : std::trunc(exact);
}

CropBase::CropBase(uint32_t id)
    : VXObject(id, VXType_Crop),
      upperLeft(this, Prop_UpperLeft, glm::vec2(0.0f), RecordPropertyChange, QueueLiveEditCallback),
      bottomRight(this, Prop_BottomRight, glm::vec2(1.0f), RecordPropertyChange, QueueLiveEditCallback)
{
    AddProperty(&upperLeft);
    AddProperty(&bottomRight);
}

CropBase::~CropBase() = default;

void CropBase::WriteJson(JsonWriter& w)
{
    w.Key("Area");
    w.StartArray();
    w.Float(upperLeft.current.x);
    w.Float(upperLeft.current.y);
    w.Float(bottomRight.current.x);
    w.Float(bottomRight.current.y);
    w.EndArray();
}

bool CropBase::ReadJson(const JsonValue& object)
{
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!ReadJsonArea("Area", object, left, top, right, bottom)) return false;
    upperLeft.SetSilently(glm::vec2(left, top));
    bottomRight.SetSilently(glm::vec2(right, bottom));
    return true;
}
