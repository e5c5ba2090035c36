// Hooks of a small program, each bound in one of the ways the hook inventory must tell apart.
#pragma once

#include <functional>

struct PanelHooks
{
    std::function<void()> bound;
    std::function<void()> boundThroughALocal;
    std::function<void()> boundInItsOwnCode;
    std::function<int()> initialised = [] { return 1; };
    std::function<void()> boundOnlyByATest;
    std::function<void()> namesake;
    std::function<void()> givenNullptr;
    std::function<void()> boundWhereTheStartupNeverGoes;
    std::function<void()> boundByAClassNothingMakes;
    void Install();
};
PanelHooks& GetPanelHooks();

// Another record with a member of the same name.
struct OtherRecord
{
    std::function<void()> namesake;
};
OtherRecord& GetOtherRecord();

using Clock = std::function<long()>;
void SetPanelClock(Clock clock);
void SetPanelRandom(std::function<float()> random);

class PanelLink
{
public:
    void SetHandler(std::function<void(int)> handler) { mHandler = std::move(handler); }
    void SetListener(std::function<void()> listener) { mListener = std::move(listener); }

private:
    std::function<void(int)> mHandler;
    std::function<void()> mListener;
};
PanelLink& GetPanelLink();

extern std::function<void()> PanelCursorReader;
std::function<void()>& PanelModifiedSink();
