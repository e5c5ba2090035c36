// The NDI library as this build has it: absent, since the NDI SDK has no package here.
#include "platform/sdk/ndi/NdiLibrary.h"

namespace vxndi
{
namespace
{
class AbsentNdiLibrary final : public NdiLibrary
{
public:
    bool Available() const override { return false; }
    std::unique_ptr<NdiFinder> CreateFinder(bool, const std::string&, const std::string&) override { return nullptr; }
    std::unique_ptr<NdiReceiver> CreateReceiver() override { return nullptr; }
};

AbsentNdiLibrary gAbsent;
NdiLibrary* gInstalled = nullptr;
}  // namespace

NdiLibrary& GetNdiLibrary() { return gInstalled ? *gInstalled : gAbsent; }

void SetNdiLibrary(NdiLibrary* library) { gInstalled = library; }
}  // namespace vxndi
