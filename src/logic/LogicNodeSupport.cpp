#include "logic/LogicNodeSupport.h"

#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/SteadyClock.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ValuePins.h"

namespace
{
const SteadyClock* gLogicClock = nullptr;
}

const SteadyClock& LogicClock()
{
    return gLogicClock ? *gLogicClock : SteadyClock::Real();
}

void SetLogicClock(const SteadyClock* clock)
{
    gLogicClock = clock;
}

int64_t LogicNowNs()
{
    return LogicClock().NowNs();
}

void RecordPinEdit(VNodeInputOutput& pin, bool created)
{
    UndoController* undo = GetUndoController();
    if (!undo) return;
    const bool own = !undo->InTransaction();
    if (own) undo->BeginTransaction("");
    std::string record;
    {
        JsonWriter writer(record);
        pin.WriteJson(writer);
    }
    undo->RecordDataEvent(UndoStage_Objects, created ? UndoEvent_Create : UndoEvent_Destroy, record);
    if (own) undo->EndTransaction(true);
}

bool ReadBooleanInput(const VNodeInput* input)
{
    if (auto* b = dynamic_cast<const VBooleanInput*>(input)) return b->GetValue();
    return false;
}

void WriteIntegerOutput(VNodeOutput* output, int32_t value)
{
    if (auto* out = dynamic_cast<VIntegerOutput*>(output)) out->value = value;
}
