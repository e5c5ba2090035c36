// Two classes with a method of the same name: the start-up makes a clock and calls its
// Update(); nothing makes a widget.
#pragma once

struct PanelClock
{
    void Update();
};

struct PanelWidget
{
    void Update();
};
