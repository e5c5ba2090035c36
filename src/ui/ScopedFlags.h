// Process-wide modes switched on for the length of one call, with the operations that restore
// their normal state (used as the exit operations of scope guards).
#pragma once


extern bool LogMuteFlag;
extern bool FreshPinIdFlag;

void MuteLogging();
void UnmuteLogging();
// Opens or closes the undo controller's transaction so that whether one is open is as saved
// when the scope began (an open one is closed with what it recorded kept).
void RestoreUndoRecording(bool saved);
// Framebuffers that CreateFbo makes have an alpha channel again.
void ClearRgbFboFlag();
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
