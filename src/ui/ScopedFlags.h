// Process-wide modes switched on for the length of one call, with the operations that restore
// their normal state (used as the exit operations of scope guards).
#pragma once

#include <atomic>
#include <string>

extern bool LogMuteFlag;
extern bool FreshPinIdFlag;
extern bool UndoTransactionOpenFlag;
extern std::atomic<bool> CaptureRunFlag;
extern bool RgbFboFlag;
extern bool LineWidthOverrideFlag;
extern float LineWidthOverride;
extern std::string CurrentAreaName;

void MuteLogging();
void UnmuteLogging();
void RestoreUndoRecording(bool saved);
void ClearCaptureRunFlag();
void ClearRgbFboFlag();
void ResetLineWidthOverride();
void ClearCurrentAreaName();
// Milliseconds with microsecond steps since start (a high-resolution clock reading in ns).
void StoreTimedUpdateMs(float& result, long long startNs);
long long HighResNowNs();

class IdRegenerationScope
{
public:
    IdRegenerationScope() { FreshPinIdFlag = true; }
    ~IdRegenerationScope() { FreshPinIdFlag = false; }
    IdRegenerationScope(const IdRegenerationScope&) = delete;
    IdRegenerationScope& operator=(const IdRegenerationScope&) = delete;
};

// Runs an exit operation when the scope ends, however it ends.
template <class F>
class ScopeExit
{
public:
    explicit ScopeExit(F f) : mF(std::move(f)) {}
    ~ScopeExit() { mF(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F mF;
};
