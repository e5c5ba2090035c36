// The process-wide mode variables and their restoring operations.
#include "ui/ScopedFlags.h"

#include "core/util/LogMessage.h"

#include <chrono>

bool LogMuteFlag = false;
bool FreshPinIdFlag = false;
bool UndoTransactionOpenFlag = false;
std::atomic<bool> CaptureRunFlag{false};
bool RgbFboFlag = false;
bool LineWidthOverrideFlag = false;
float LineWidthOverride = 1.0f;
std::string CurrentAreaName;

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
void RestoreUndoRecording(bool saved) { UndoTransactionOpenFlag = saved; }
void ClearCaptureRunFlag() { CaptureRunFlag.exchange(false); }
void ClearRgbFboFlag() { RgbFboFlag = false; }
void ResetLineWidthOverride()
{
    LineWidthOverride = 1.0f;
    LineWidthOverrideFlag = false;
}
void ClearCurrentAreaName() { CurrentAreaName.clear(); }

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
