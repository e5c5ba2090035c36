// The process-wide mode variables and their restoring operations.
#include "ui/ScopedFlags.h"

#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"

#include <chrono>

bool LogMuteFlag = false;
bool FreshPinIdFlag = false;

// The logger keeps the mute state it tests; the flag mirrors it for readers of this module.
void MuteLogging()
{
    LogMuteFlag = true;
    SetLogMuted(true);
}
void UnmuteLogging()
{
    LogMuteFlag = false;
    SetLogMuted(false);
}
// The open transaction is the undo controller's own state: no copy of it is kept here.
void RestoreUndoRecording(bool saved)
{
    UndoController* undo = GetUndoController();
    if (!undo || undo->InTransaction() == saved) return;
    if (saved)
        undo->BeginTransaction("");
    else
        undo->EndTransaction(true);
}
// The framebuffer helpers hold the format; the viewport sets it while it re-makes its targets.
void ClearRgbFboFlag() { SetPickingBufferFormat(false); }

long long HighResNowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void StoreTimedUpdateMs(float& result, long long startNs)
{
    const long long us = (HighResNowNs() - startNs) / 1000;
    result = static_cast<float>(us) * 0.001f;
}
