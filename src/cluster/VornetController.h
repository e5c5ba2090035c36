// This machine's one cluster controller: the switch that turns the cluster on and off and the
// state the cluster's sequences and windows share.
#pragma once

#include "ui/windows/VScrollablePlainWindow.h"

#include <string>

class VornetController : public VPlainWindow
{
public:
    VornetController();

    const char* GetName() override { return "Vornet"; }
    // The registry id of "Vornet management": the cluster window is drawn on its behalf.
    std::string GetTitle() override { return windowId; }
    void OnRectReleased(const glm::vec2&, const glm::vec2&) override {}

    // The cluster switch ("Enabled" in the cluster window and in the project file). While it
    // is off nothing of the cluster reaches other machines.
    bool enabled = false;
    std::string windowId;
};

// The process-wide controller; null before its row of the creation order and after shut-down.
VornetController* GetVornetController();
void SetVornetController(VornetController* controller);
