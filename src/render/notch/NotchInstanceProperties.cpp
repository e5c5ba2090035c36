// Listing, reading and setting a block instance's exposed properties and layers.
#include "render/notch/NotchBlockLibrary.h"

#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kTextBytes = NOTCH_TEXT_BUFFER_BYTES;
// The id of the block's layer switch.
constexpr const char* kLayerSwitchId = "layerlayerlayer";
// The most floats one property's record holds (4 MiB).
constexpr int64_t kMaxPropertyValues = int64_t(1) << 20;

// A text the library wrote into a buffer of ours, never read past the buffer's end.
std::string TextOf(const std::vector<char>& buffer)
{
    // Without a terminator the search stops at the buffer's end and the whole buffer becomes the
    // text.
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return std::string(buffer.begin(), end);
}

// Leaves out untouched and returns false when the function is absent or reports 0, so a caller's
// empty string stays empty. The last byte is overwritten with a terminator, which costs a
// completely full text its final character.
bool ReadText(DemolitionGetPropertyTextByIdFn fn, const char* id, std::string& out)
{
    std::vector<char> buffer(kTextBytes, '\0');
    if (!fn || fn(buffer.data(), id) == 0) return false;
    buffer.back() = '\0';
    out = TextOf(buffer);
    return true;
}
}

// Rebuilds the whole property list from the library and then the layers. Each record is created by
// its type text, filled, and only then given the common fields, so a type branch that gives up
// with continue leaves nothing half made in the lists. Pointers to earlier records are invalid
// after a rebuild.
void NotchInstancePlayer::EnumerateProperties()
{
    MakeCurrent();
    const NotchExportTable& x = mLibrary->Exports();
    auto count = x.Get<DemolitionGetNumPropertiesFn>(NotchExport::GetNumProperties);
    auto idByIndex = x.Get<DemolitionGetPropertyUniqueIdByIndexFn>(NotchExport::GetPropertyUniqueIdByIndex);
    auto nameById = x.Get<DemolitionGetPropertyTextByIdFn>(NotchExport::GetPropertyNameById);
    auto groupById = x.Get<DemolitionGetPropertyTextByIdFn>(NotchExport::GetPropertyGroupNameById);
    auto typeById = x.Get<DemolitionGetPropertyTextByIdFn>(NotchExport::GetPropertyTypeById);
    auto valueById = x.Get<DemolitionGetPropertyValueByIdFn>(NotchExport::GetPropertyValueById);
    auto enumsById = x.Get<DemolitionGetPropertyTextByIdFn>(NotchExport::GetPropertyEnumsById);
    auto rangeById = x.Get<DemolitionGetPropertyRangeByIdFn>(NotchExport::GetPropertyRangeById);
    // These eight functions are required and are tested before anything is cleared, so a library
    // lacking one of them leaves the former list and layers as they were. The six fetched below
    // are optional and are tested where they are used.
    if (!count || !idByIndex || !nameById || !groupById || !typeById || !valueById || !enumsById || !rangeById) return;
    auto dmxOffset = x.Get<DemolitionGetPropertyIntByIdFn>(NotchExport::GetPropertyDMXOffset);
    auto dmx16 = x.Get<DemolitionGetPropertyIntByIdFn>(NotchExport::GetPropertyDMX16Bit);
    auto readable = x.Get<DemolitionGetPropertyIntByIdFn>(NotchExport::GetPropertyReadable);
    auto arrayCount = x.Get<DemolitionGetPropertyIntByIdFn>(NotchExport::GetPropertyArrayElementCount);
    auto floatArray = x.Get<DemolitionGetFloatArrayPropertyValueByIdFn>(NotchExport::GetFloatArrayPropertyValueById);
    auto wide = x.Get<DemolitionGetUnicodeStringPropertyValueByIdFn>(NotchExport::GetUnicodeStringPropertyValueById);

    // Layers hold raw pointers to the records, so they and the current layer go before the records
    // they point to. The generation moves on with each rebuild, even when the new list turns out
    // the same.
    mLayers.clear();
    mCurrentLayer = nullptr;
    mProperties.clear();
    mAllProperties.clear();
    mLayerProperty.reset();
    ++mPropertyGeneration;

    const int n = count();
    for (int i = 0; i < n; ++i)
    {
        std::vector<char> idBuffer(kTextBytes, '\0');
        // A refused index is skipped but still counts: if index 1 of 0 to 2 fails, the records
        // carry index 0 and 2. The index is therefore the library's number and not a position in
        // mProperties.
        if (idByIndex(idBuffer.data(), i) == 0) continue;
        idBuffer.back() = '\0';
        const std::string id = TextOf(idBuffer);
        std::string name, group, type, value;
        ReadText(nameById, id.c_str(), name);
        ReadText(groupById, id.c_str(), group);
        ReadText(typeById, id.c_str(), type);
        // Zero elements means a plain property. A missing function or a negative answer counts as
        // that too.
        const int elements = arrayCount ? std::max(0, arrayCount(id.c_str())) : 0;
        // Array values are not read as text here, so valueText of an array starts empty until
        // RefreshValueText fills it.
        if (elements == 0) ReadText(valueById, id.c_str(), value);
        const int isReadable = readable ? readable(id.c_str()) : 0;

        std::unique_ptr<NotchExposedProperty> record;
        if (type == "image")
            record = std::make_unique<NotchExposedPropertyImage>();
        else if (type == "string")
        {
            auto s = std::make_unique<NotchExposedPropertyString>();
            s->value = value;
            if (wide)
            {
                // The buffer counts 16-bit units, not bytes. Its last unit is forced to zero
                // before the search, and wideValue stays empty when the library has no wide text
                // to give.
                std::vector<uint16_t> units(kTextBytes, 0);
                if (wide(units.data(), id.c_str()) != 0)
                {
                    units.back() = 0;
                    const auto end = std::find(units.begin(), units.end(), uint16_t(0));
                    s->wideValue.assign(units.begin(), end);
                }
            }
            CopyTextToBuffer(s->fixedCopy, sizeof s->fixedCopy, value);
            record = std::move(s);
        }
        else if (type == "int1" || type == "int" || type == "enum" || type == "resource")
        {
            auto r = std::make_unique<NotchExposedPropertyInt>();
            r->value = NotchTextToInt(value);
            std::string choices;
            ReadText(enumsById, id.c_str(), choices);
            r->choices = SplitNotchChoices(choices);
            // An enum needs at least two choices to be shown as one: "Off, On" gives
            // NotchKind_Enum, while a single entry or none falls back to NotchKind_Int. The
            // choices are kept in the record in either case.
            r->kind = type == "enum" && r->choices.size() >= 2 ? NotchKind_Enum
                      : type == "resource"                     ? NotchKind_Resource
                                                               : NotchKind_Int;
            record = std::move(r);
        }
        else if (const int components = NotchFloatComponents(type); components > 0)
        {
            auto f = std::make_unique<NotchExposedPropertyFloat>();
            f->kind = type == "colour"         ? NotchKind_Colour
                      : type == "posquat"      ? NotchKind_PosQuat
                      : type == "cameraparams" ? NotchKind_CameraParams
                      : type == "posrotscale"  ? NotchKind_PosRotScale
                      : type == "posquatscale" ? NotchKind_PosQuatScale
                      : type == "matrix4x4"    ? NotchKind_Matrix4x4
                                               : NotchKind_Float;
            // The count is the block's word: one beyond what a record holds (or beyond a 32-bit
            // count) would make a negative count or an allocation of gigabytes.
            const int64_t total = elements > 0 ? int64_t(components) * elements : components;
            // The product is formed in 64 bits so that it can be tested before it is narrowed. A
            // matrix4x4 with 65536 elements makes 16 * 65536 = 1048576 values and just fits; 65537
            // elements make 1048592 and the property is left out.
            if (total > kMaxPropertyValues)
            {
                LogMessage("Notch", LogLevel_Warning,
                           "Notch property \"%s\" has too many array elements (%d); it is not listed", id.c_str(),
                           elements);
                continue;
            }
            f->arrayElementCount = elements;
            const int wanted = static_cast<int>(total);
            // Storage has to be settled before Values() is called, because Reserve decides whether
            // that pointer leads into the record or to the separate array.
            f->Reserve(wanted);
            f->valueCount = wanted;
            // The array function serves single values as well, with wanted as the component count;
            // the value text is parsed only in a library without it.
            if (floatArray)
                floatArray(f->Values(), id.c_str(), wanted);
            else
            {
                // At most the wanted count of numbers; a text with more keeps the first ones.
                int stored = 0;
                size_t start = 0;
                // For "1, 2.5" the first pass takes "1" and moves start past the comma, and the
                // second reads " 2.5", whose blank strtof skips. At the last number comma is npos,
                // and substr cuts the huge length to what remains. A text with too few numbers
                // leaves the other values at zero.
                while (stored < wanted && start <= value.size() && !value.empty())
                {
                    const size_t comma = value.find(',', start);
                    f->Values()[stored++] = NotchTextToFloat(value.substr(start, comma - start));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
            float lo = 0.0f, hi = 1.0f;
            if (rangeById(&lo, &hi, id.c_str()) != 0)
            {
                f->hasRange = true;
                f->minimum = lo;
                f->maximum = hi;
            }
            // The limits are stretched to take in the first value, so a control built on them can
            // show it: limits 0 to 1 with a value of 2.5 become 0 to 2.5. This also happens
            // without a range from the library, and hasRange then stays false. Further components
            // are not looked at.
            if (f->valueCount > 0)
            {
                f->minimum = std::min(f->minimum, f->Values()[0]);
                f->maximum = std::max(f->maximum, f->Values()[0]);
            }
            if (dmxOffset) f->dmxOffset = dmxOffset(id.c_str());
            if (dmx16) f->dmx16Bit = dmx16(id.c_str());
            record = std::move(f);
        }
        else
            continue;  // a type this host does not know is not listed

        record->id = id;
        record->name = name;
        record->group = group;
        record->valueText = value;
        record->index = i;
        record->readable = isReadable;
        // The layer switch is kept apart and does not appear among the listed properties. The
        // value class test makes the downcast below valid, as only NotchExposedPropertyInt reports
        // NotchValue_Int. A second property with the same id is dropped when its record goes out
        // of scope.
        if (id == kLayerSwitchId && record->GetValueClass() == NotchValue_Int)
        {
            if (!mLayerProperty)
                mLayerProperty.reset(static_cast<NotchExposedPropertyInt*>(record.release()));
            continue;
        }
        // The raw pointer has to be taken before the move, which leaves record null. Both lists so
        // keep the same order, and mProperties is the owner.
        mAllProperties.push_back(record.get());
        mProperties.push_back(std::move(record));
    }
    // Comes last because the layers collect pointers from the finished mAllProperties.
    EnumerateLayers();
}

// Makes one layer for each choice of the layer switch that the library has a GUID for, named after
// the choice. Without a layer switch there are no layers, and GetActiveProperties then answers
// with the full list. Enumerating also changes the block's state, since the first layer is
// selected at the end.
void NotchInstancePlayer::EnumerateLayers()
{
    MakeCurrent();
    mLayers.clear();
    mCurrentLayer = nullptr;
    if (!mLayerProperty) return;
    const NotchExportTable& x = mLibrary->Exports();
    auto guidOf = x.Get<DemolitionGetLayerGUIDFn>(NotchExport::GetLayerGUID);
    auto active = x.Get<DemolitionIsPropertyActiveInLayerFn>(NotchExport::IsPropertyActiveInLayer);
    const std::vector<std::string>& names = mLayerProperty->choices;
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::vector<char> buffer(kTextBytes, '\0');
        // A choice without a GUID is passed over, but the later ones keep their choice position as
        // index, which is the number SelectLayer sends.
        if (!guidOf || guidOf(buffer.data(), static_cast<int>(i)) == 0) continue;
        buffer.back() = '\0';
        auto layer = std::make_unique<NotchLayer>();
        layer->guid = TextOf(buffer);
        layer->name = names[i];
        layer->index = static_cast<int32_t>(i);
        // If the library cannot tell which properties a layer uses, each layer gets them all.
        for (NotchExposedProperty* p : mAllProperties)
            if (!active || active(p->id.c_str(), layer->guid.c_str()) != 0) layer->active.push_back(p);
        mLayers.push_back(std::move(layer));
    }
    if (!mLayers.empty()) SelectLayer(mLayers.front()->guid);
}

// Returns true in each case, also for a GUID that no layer has; the current layer then stays as it
// was. The result therefore does not tell whether a switch took place.
bool NotchInstancePlayer::SelectLayer(const std::string& guid)
{
    if (!mLayerProperty)
    {
        mCurrentLayer = nullptr;
        return true;
    }
    for (const auto& layer : mLayers)
        if (layer->guid == guid)
        {
            mCurrentLayer = layer.get();
            // The layer is chosen by writing its choice position to the switch property, as for an
            // ordinary integer: the third choice is sent as "2".
            SetIntValue(*mLayerProperty, layer->index);
            break;
        }
    return true;
}

// The reference leads into the current layer or into the full list, so it must not be kept across
// a layer change or a new enumeration.
const std::vector<NotchExposedProperty*>& NotchInstancePlayer::GetActiveProperties() const
{
    return mCurrentLayer ? mCurrentLayer->active : mAllProperties;
}

// Reads only the text again; the numbers and strings parsed at enumeration keep their values. When
// the library gives no answer the former text remains.
void NotchInstancePlayer::RefreshValueText(NotchExposedProperty& property)
{
    MakeCurrent();
    auto valueById = mLibrary->Exports().Get<DemolitionGetPropertyValueByIdFn>(NotchExport::GetPropertyValueById);
    if (!valueById) return;
    size_t bytes = kTextBytes;
    // An array's text may outgrow the usual buffer, so it gets 64 bytes for each value when that
    // is more: 10000 values ask for 640000 bytes.
    if (auto* f = dynamic_cast<NotchExposedPropertyFloat*>(&property); f && f->arrayElementCount > 0)
        bytes = std::max(bytes, static_cast<size_t>(f->valueCount) * 64u);
    std::vector<char> buffer(bytes, '\0');
    // The library is told of the usual buffer only; a larger one is room to spare.
    if (valueById(buffer.data(), property.id.c_str()) == 0) return;
    buffer.back() = '\0';
    property.valueText = TextOf(buffer);
}

// Sends values by the most direct function the library has: the array call, the single float call,
// or text as the last resort. The first function found decides the result, and a refusal is not
// tried again by another way. The record's own values are not changed.
bool NotchInstancePlayer::SetFloatValues(NotchExposedProperty& property, const float* values, int count)
{
    MakeCurrent();
    if (!values || count <= 0) return false;
    const NotchExportTable& x = mLibrary->Exports();
    auto* f = dynamic_cast<NotchExposedPropertyFloat*>(&property);
    const int kind = property.GetKind();
    // Arrays take this way whatever their kind or count, so an array of colours does not reach the
    // tests on kind below. An index of -1 means that none is known, and the id is used instead.
    if (f && f->arrayElementCount > 0)
    {
        if (auto fn = x.Get<DemolitionSetFloatArrayPropertyValueByIndexFn>(NotchExport::SetFloatArrayPropertyValueByIndex);
            fn && property.index != -1)
            return fn(values, property.index, count) != 0;
        if (auto fn = x.Get<DemolitionSetFloatArrayPropertyValueByIdFn>(NotchExport::SetFloatArrayPropertyValueById))
            return fn(values, property.id.c_str(), count) != 0;
    }
    if (kind == NotchKind_Float && count == 1)
    {
        if (auto fn = x.Get<DemolitionSetFloatPropertyValueByIndexFn>(NotchExport::SetFloatPropertyValueByIndex);
            fn && property.index != -1)
            return fn(values[0], property.index) != 0;
        if (auto fn = x.Get<DemolitionSetFloatPropertyValueByIdFn>(NotchExport::SetFloatPropertyValueById))
            return fn(values[0], property.id.c_str()) != 0;
    }
    auto set = x.Get<DemolitionSetPropertyValueByIdFn>(NotchExport::SetPropertyValueById);
    if (!set) return false;
    // A plain float property receives no more numbers than it holds: five values for a float3 are
    // cut to three. Other kinds send the count as given, so the caller must pass a full set, such
    // as 16 for one matrix.
    if (kind == NotchKind_Float && f) count = std::min(count, std::max(1, f->valueCount));
    // Every value goes, whatever the count: a transform or matrix sent as its first number only
    // would reach the block as a different value.
    const std::string text = NotchValuesText(values, count);
    return set(text.c_str(), property.id.c_str()) != 0;
}

// Sends the number as decimal text; for an enum it is the position of the choice. Only the library
// is told, and the record's value field keeps what enumeration read.
bool NotchInstancePlayer::SetIntValue(NotchExposedProperty& property, int value)
{
    MakeCurrent();
    auto set = mLibrary->Exports().Get<DemolitionSetPropertyValueByIdFn>(NotchExport::SetPropertyValueById);
    if (!set) return false;
    char text[32];
    std::snprintf(text, sizeof(text), "%d", value);
    return set(text, property.id.c_str()) != 0;
}

// The text is passed as a C string, so it ends at the first zero byte it contains. valueText
// follows only after RefreshValueText.
bool NotchInstancePlayer::SetText(NotchExposedProperty& property, const std::string& text)
{
    MakeCurrent();
    auto set = mLibrary->Exports().Get<DemolitionSetPropertyValueByIdFn>(NotchExport::SetPropertyValueById);
    return set && set(text.c_str(), property.id.c_str()) != 0;
}

// A null texture is passed on like any other; false means that the function is absent or that the
// library refused.
bool NotchInstancePlayer::SetTexture(NotchExposedProperty& property, void* texture)
{
    MakeCurrent();
    auto set = mLibrary->Exports().Get<DemolitionSetPropertyDX11TextureSRVValueByIdFn>(
        NotchExport::SetPropertyDX11TextureSRVValueById);
    return set && set(texture, texture, property.id.c_str()) != 0;
}

// Zero also stands for a library without this function, so it does not prove that no memory is in
// use.
int NotchInstancePlayer::VramKilobytes() const
{
    MakeCurrent();
    auto fn = mLibrary->Exports().Get<DemolitionGetVRAMUsageFn>(NotchExport::GetVRAMUsage);
    return fn ? fn() : 0;
}
