/*
 * Turns a subsystem number into the name shown in wiring messages.
 */
#include "core/wiring/Subsystems.h"

namespace
{
// Indexed by SubsystemId, so the order must follow the enum. A surplus entry does not compile, but
// a forgotten one leaves a null pointer at the end.
constexpr const char* kNames[SubsystemCount] = {
    /*  0 */ "",
    /*  1 */ "Object model",
    /*  2 */ "Shared helpers",
    /*  3 */ "Application shell",
    /*  4 */ "User interface",
    /*  5 */ "Node graph",
    /*  6 */ "Node catalogue",
    /*  7 */ "Variables",
    /*  8 */ "Logic nodes",
    /*  9 */ "Timelines",
    /* 10 */ "Timeline manager",
    /* 11 */ "Render resources",
    /* 12 */ "Texture nodes",
    /* 13 */ "Assets",
    /* 14 */ "Media nodes",
    /* 15 */ "Stage",
    /* 16 */ "Stage objects",
    /* 17 */ "Mapping",
    /* 18 */ "Video outputs",
    /* 19 */ "Devices",
    /* 20 */ "Tracking",
    /* 21 */ "Video devices",
    /* 22 */ "Cameras",
    /* 23 */ "DMX",
    /* 24 */ "Okul calibration",
    /* 25 */ "Okul v2 and autoblend",
    /* 26 */ "Cluster",
    /* 27 */ "Main window panels",
    /* 28 */ "Remote control",
    /* 29 */ "QA automation",
};
}

const char* SubsystemName(int subsystem)
{
    // Number 0 and SubsystemCount itself both give the empty string, never null.
    return subsystem > 0 && subsystem < SubsystemCount ? kNames[subsystem] : "";
}
