// What the nDisplay nodes need of the Unreal Engine bridge: start the nDisplay instance with
// command-line arguments and console commands, and ask for the running one to be stopped.
// Until the bridge exists the installed default starts nothing and says so once in the log.
#pragma once

#include <string>

class NDisplayBridge
{
public:
    virtual ~NDisplayBridge() = default;
    // True when the instance was started.
    virtual bool LaunchWithArguments(const std::string& lineArgs, const std::string& consoleCommands) = 0;
    // Asks for the running instance to be stopped; the bridge's own frame step carries it out.
    virtual void RequestKill() = 0;
};

// The installed bridge, else the absent one.
NDisplayBridge& GetNDisplayBridge();
// Not owned; null goes back to the absent one, which says once again that it is absent.
void SetNDisplayBridge(NDisplayBridge* bridge);
bool IsNDisplayBridgeInstalled();
