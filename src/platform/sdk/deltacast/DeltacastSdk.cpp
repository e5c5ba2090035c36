// The Deltacast board library as this build has it: absent, since the vendor's driver and
// library have no package here. It lists no board and opens none.
#include "platform/sdk/deltacast/DeltacastSdk.h"
#include "platform/sdk/deltacast/DeltacastTestSdk.h"

#include <cstdlib>
#include <memory>

namespace vxdc
{
namespace
{
// Calls that take a handle answer Result_InvalidHandle, because this library hands none out, and
// calls that take a board index answer Result_BoardNotAvailable. Calls that would hand out a
// handle or a buffer also clear it, so a caller that ignores the result code still holds 0 or
// null.
class AbsentSdk final : public DeltacastSdk
{
public:
    int GetApiInfo(uint32_t& version, uint32_t& boardCount) override
    {
        // Succeeds with a count of 0, so a caller that lists boards runs through an empty list and
        // needs no error path for a missing driver.
        version = 0;
        boardCount = 0;
        return Result_Ok;
    }
    int OpenBoardHandle(uint32_t, Handle& board) override
    {
        board = 0;
        return Result_BoardNotAvailable;
    }
    int CloseBoardHandle(Handle) override { return Result_InvalidHandle; }
    std::string GetBoardModel(uint32_t) override { return {}; }
    int GetPCIeIdentificationString(uint32_t, std::string&) override { return Result_BoardNotAvailable; }
    int GetBoardProperty(Handle, uint32_t, uint32_t&) override { return Result_InvalidHandle; }
    int SetBoardProperty(Handle, uint32_t, uint32_t) override { return Result_InvalidHandle; }
    int GetBoardCapability(Handle, uint32_t, uint32_t&) override { return Result_InvalidHandle; }
    int GetChannelProperty(Handle, int, uint32_t, uint32_t, uint32_t&) override { return Result_InvalidHandle; }
    int SetChannelProperty(Handle, int, uint32_t, uint32_t, uint32_t) override { return Result_InvalidHandle; }
    int SetBiDirCfg(uint32_t, uint32_t) override { return Result_BoardNotAvailable; }
    int OpenStreamHandle(Handle, uint32_t, uint32_t, Handle& stream) override
    {
        stream = 0;
        return Result_InvalidHandle;
    }
    int CloseStreamHandle(Handle) override { return Result_InvalidHandle; }
    int GetStreamProperty(Handle, uint32_t, uint32_t&) override { return Result_InvalidHandle; }
    int SetStreamProperty(Handle, uint32_t, uint32_t) override { return Result_InvalidHandle; }
    int PresetTimingStreamProperties(Handle, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        return Result_InvalidHandle;
    }
    int StartStream(Handle) override { return Result_InvalidHandle; }
    int StopStream(Handle) override { return Result_InvalidHandle; }
    int LockSlotHandle(Handle, Handle& slot) override
    {
        slot = 0;
        return Result_InvalidHandle;
    }
    int UnlockSlotHandle(Handle) override { return Result_InvalidHandle; }
    int GetSlotBuffer(Handle, int, uint8_t*& buffer, uint32_t& size) override
    {
        buffer = nullptr;
        size = 0;
        return Result_InvalidHandle;
    }
    int SlotExtractTimecode(Handle, SlotTimecode&) override { return Result_InvalidHandle; }
    std::string Description() override { return kDeltacastNotAvailable; }
};

AbsentSdk& Absent()
{
    static AbsentSdk sdk;
    return sdk;
}

// Returns a reference to the pointer itself, so SetDeltacastSdk can assign through it and
// GetDeltacastSdk reads the same variable. Null means that nothing is installed.
DeltacastSdk*& Installed()
{
    static DeltacastSdk* sdk = nullptr;
    return sdk;
}
}  // namespace

DeltacastSdk& GetDeltacastSdk()
{
    DeltacastSdk* sdk = Installed();
    return sdk ? *sdk : Absent();
}

void SetDeltacastSdk(DeltacastSdk* sdk) { Installed() = sdk; }

// Only the first four characters are compared with "test"; the rest goes to Configure.
// "test:loop=3" passes on ":loop=3", while "testing" passes on "ing", which Configure rejects, so
// the value is reported as not known.
std::string SelectDeltacastSdkFromEnvironment()
{
    const char* value = std::getenv(kDeltacastVariable);
    const std::string choice = value ? value : "";
    // Owns the test library until the program ends, since SetDeltacastSdk keeps only a plain
    // pointer.
    static std::unique_ptr<DeltacastTestSdk> testSdk;
    const bool test = choice.compare(0, 4, "test") == 0;
    bool known = choice.empty();
    if (test && !testSdk)
    {
        auto sdk = std::make_unique<DeltacastTestSdk>();
        // Installed only after Configure accepts the options. On a rejection the new object is
        // dropped and the library in use stays as it was.
        if (sdk->Configure(choice.substr(4)))
        {
            testSdk = std::move(sdk);
            SetDeltacastSdk(testSdk.get());
            known = true;
        }
    }
    else if (test)
        known = true;
    // Built after the selection, so the line describes the library that is now in use.
    std::string line = "Deltacast: " + GetDeltacastSdk().Description();
    if (!known) line += "; " + std::string(kDeltacastVariable) + " value \"" + choice + "\" not known";
    return line;
}

}  // namespace vxdc
