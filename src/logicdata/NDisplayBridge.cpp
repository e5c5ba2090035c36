#include "logicdata/NDisplayBridge.h"

#include "core/util/LogMessage.h"

namespace
{
// No Unreal Engine on this machine: nothing starts, and the log says so the first time only.
class AbsentNDisplayBridge final : public NDisplayBridge
{
public:
    bool LaunchWithArguments(const std::string&, const std::string&) override
    {
        NoteAbsent();
        return false;
    }
    void RequestKill() override { NoteAbsent(); }
    void Renew() { mNoted = false; }

private:
    void NoteAbsent()
    {
        if (mNoted) return;
        mNoted = true;
        LogMessage("UnrealLink", LogLevel_Warning, "nDisplay not available: no Unreal Engine bridge in this build");
    }
    bool mNoted = false;
};

NDisplayBridge* gBridge = nullptr;

AbsentNDisplayBridge& Absent()
{
    static AbsentNDisplayBridge absent;
    return absent;
}
} // namespace

NDisplayBridge& GetNDisplayBridge() { return gBridge ? *gBridge : Absent(); }

void SetNDisplayBridge(NDisplayBridge* bridge)
{
    gBridge = bridge;
    if (!bridge) Absent().Renew();
}

bool IsNDisplayBridgeInstalled() { return gBridge != nullptr; }
