// The front-panel display as the logging and cluster helpers see it: an LED state, a log
// screen (second display model only) and the machine colour. The display driver installs
// itself here when a display is attached; by default there is none.
#pragma once

#include <string>

class FrontPanelDisplay
{
public:
    virtual ~FrontPanelDisplay() = default;
    // 3 normal, 4 warning, 5 error, 6 user.
    virtual void SetLed(int code) = 0;
    // Only the second display model has a log screen.
    virtual bool HasLogScreen() const = 0;
    virtual void ShowLogLine(const std::string& timeText, int level, const std::string& message) = 0;
    virtual void SetColour(float r, float g, float b) = 0;
    // The program-wide play indicator: 0 nothing runs, 1 playing, 2 paused.
    virtual void SetPlayIndicator(int state) { (void)state; }
};

// Null while no display is attached.
FrontPanelDisplay* GetFrontPanelDisplay();
// Not owned; null detaches.
void SetFrontPanelDisplay(FrontPanelDisplay* display);
