// The VR runtime as this build has it: absent, since the runtime has no package here.
#include "platform/sdk/openvr/VrRuntime.h"

namespace vxvr
{
namespace
{
class AbsentVrRuntime final : public VrRuntime
{
public:
    int Init(int) override { return InitError_RuntimeNotAvailable; }
    void Shutdown() override {}
    bool IsInterfaceVersionValid(const char*) override { return false; }
    VrSystem* GetGenericInterface(const char*, int& error) override
    {
        error = InitError_RuntimeNotAvailable;
        return nullptr;
    }
    uint32_t InitToken() override { return 0; }
    std::string ErrorDescription(int error) override
    {
        switch (error)
        {
        case InitError_None: return "No error";
        case InitError_InterfaceNotFound: return "Interface not found";
        case InitError_HmdNotFound: return "Head-mounted display not found";
        default: return kVrRuntimeNotAvailable;
        }
    }
};

AbsentVrRuntime gAbsent;
VrRuntime* gInstalled = nullptr;
}  // namespace

int VrRuntime::Acquire(int applicationType)
{
    if (holders_ == 0)
    {
        const int code = Init(applicationType);
        if (code != InitError_None) return code;
    }
    ++holders_;
    return InitError_None;
}

void VrRuntime::Release()
{
    if (holders_ == 0) return;
    if (--holders_ == 0) Shutdown();
}

VrRuntime& GetVrRuntime() { return gInstalled ? *gInstalled : gAbsent; }

void SetVrRuntime(VrRuntime* runtime) { gInstalled = runtime; }
}  // namespace vxvr
