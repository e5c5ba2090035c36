/*
 * Turns DMX-in bytes into variable values, checks the form of stored values and brackets an edit
 * in an undo transaction. A raw number from ReadDmxNumber can go through DmxFraction and then
 * QuantizeByDragRate, with TakeDmxPacket first telling whether anything new arrived. No state is
 * kept here: the last counter belongs to the caller, and the transaction flag to its object.
 */
#include "variables/TypedVariableSteps.h"

#include "core/object/UndoController.h"
#include "core/util/DmxValueDecoder.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "variables/VariableDmxInput.h"

#include <algorithm>
#include <cmath>
#include <rapidjson/document.h>

bool TakeDmxPacket(VVariable& variable, int32_t& lastCounter)
{
    if ((variable.InputSource.Value() & InputSource_Dmx) == 0 || !variable.IncludeInDMX.Value() || variable.VarOffset < 0)
        return false;
    const int32_t counter = GetVariableDmxInput().Counter(variable.VarOffset / kDmxUniverseSize);
    // Tested for difference, not for growth, so a counter that wraps or restarts still counts as
    // new input.
    if (counter == lastCounter) return false;
    lastCounter = counter;
    return true;
}

bool ReadDmxNumber(int index, int width, double& out)
{
    float raw = 0.0f;
    // The decoder hands the number over as a float, which is exact only up to 24 bits; the
    // bytes are read here again for the wider widths.
    if (!DecodeDmxValue(GetVariableDmxInput().Buffer(), raw, index, width)) return false;
    const auto bytes = GetVariableDmxInput().Buffer();
    uint64_t r = 0;
    // The first byte is the most significant: 0x12, 0x34 gives 0x1234 = 4660.
    for (int k = 0; k < width; ++k) r = (r << 8) | bytes[static_cast<size_t>(index + k)];
    out = static_cast<double>(r);
    return true;
}

double DmxFraction(double raw, int width, double minimum, double maximum)
{
    // For -1..1, 127/255 is about 0.498 and 128/255 about 0.502, so neither would land on 0
    // without this case.
    if (width == 1 && std::fabs(minimum) == std::fabs(maximum) && (raw == 127.0 || raw == 128.0)) return 0.5;
    return raw / (std::pow(2.0, 8.0 * width) - 1.0);
}

double QuantizeByDragRate(double minimum, double maximum, double fraction, int32_t dragRate)
{
    const double v = minimum + (maximum - minimum) * fraction;
    // Rate 5 gives k = 100, so 1.2345 becomes 123 / 100 = 1.23; rates above 6 stay at three
    // decimals.
    const double k = std::pow(10.0, std::clamp(dragRate, 3, 6) - 3);
    return std::round(v * k) / k;
}

namespace
{
bool HasForm(const JsonValue& m, const StoredValueMember& form)
{
    // A number written as 3.0 parses as a double and fails here.
    if (form.count == 0) return form.exact ? m.IsInt() : (m.IsInt() || m.IsUint() || m.IsInt64() || m.IsUint64());
    if (!m.IsArray()) return false;
    const auto size = static_cast<int>(m.Size());
    if (form.exact ? size != form.count : size < form.count) return false;
    // Elements past count are not looked at.
    for (int i = 0; i < form.count; ++i)
        if (!m[static_cast<rapidjson::SizeType>(i)].IsNumber()) return false;
    return true;
}
} // namespace

int LogMisshapenStoredValue(const VVariable& variable, const JsonValue& data,
                            std::initializer_list<StoredValueMember> members)
{
    if (!data.IsObject()) return 0;
    const JsonValue* source = FindJsonMember("SrcData", data);
    if (!source) return 0;
    if (!source->IsObject())
    {
        LogMessage("Variables", LogLevel_Warning, "Variable \"%s\": the stored value is not an object; it keeps its default.",
                   variable.NameText());
        return 1;
    }
    int bad = 0;
    for (const StoredValueMember& form : members)
    {
        const JsonValue* m = FindJsonMember(form.key, *source);
        // An absent member is not an error; only a present one of the wrong form counts.
        if (!m || HasForm(*m, form)) continue;
        ++bad;
        if (form.count == 0)
            LogMessage("Variables", LogLevel_Warning, "Variable \"%s\": the stored \"%s\" is not a whole number; it is not read.",
                       variable.NameText(), form.key);
        else
            LogMessage("Variables", LogLevel_Warning,
                       "Variable \"%s\": the stored \"%s\" is not a list of %d numbers; it is not read.",
                       variable.NameText(), form.key, form.count);
    }
    return bad;
}

VariableEditTransaction::VariableEditTransaction()
{
    if (UndoController* undo = GetUndoController(); undo && !undo->InTransaction())
    {
        undo->BeginTransaction("");
        // Marks this object as the opener, so a nested one leaves the outer transaction running.
        open = true;
    }
}

VariableEditTransaction::~VariableEditTransaction()
{
    if (open)
        if (UndoController* undo = GetUndoController()) undo->EndTransaction(true);
}
