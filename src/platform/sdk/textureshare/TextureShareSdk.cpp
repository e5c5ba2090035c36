// The texture-sharing SDK as this build has it: absent (Unreal Engine's SDK has no package
// here), the switch that installs the in-process engine, and the name conversions.
#include "platform/sdk/textureshare/TextureShareSdk.h"
#include "platform/sdk/textureshare/TextureShareTestSdk.h"

#include <cstdlib>

namespace vxts
{
namespace
{
class AbsentSdk final : public TextureShareSdk
{
public:
    bool Available() const override { return false; }
    bool CreateTextureShare(const std::wstring&, int, const SyncPolicy&, int, float) override { return false; }
    bool ReleaseTextureShare(const std::wstring&) override { return false; }
    bool RegisterTexture(const std::wstring&, const std::wstring&, int, int, int, int, int) override { return false; }
    bool BeginSession(const std::wstring&) override { return false; }
    bool EndSession(const std::wstring&) override { return false; }
    bool IsValid(const std::wstring&) override { return false; }
    bool BeginFrame_RenderThread(const std::wstring&) override { return false; }
    bool EndFrame_RenderThread(const std::wstring&) override { return false; }
    bool LockTextureD3D11_RenderThread(const std::wstring&, const std::wstring&, SharedTexture&) override
    {
        return false;
    }
    bool UnlockTexture_RenderThread(const std::wstring&, const std::wstring&) override { return false; }
    bool GetRemoteAdditionalData(const std::wstring&, AdditionalData&) override { return false; }
    bool IsObjectExist(const std::wstring&) override { return false; }
    std::unique_ptr<TextureShareObject> GetOrCreateObject(const std::wstring&) override { return nullptr; }
};

AbsentSdk& Absent()
{
    static AbsentSdk sdk;
    return sdk;
}

TextureShareSdk* gSdk = nullptr;
std::unique_ptr<TextureShareTestSdk> gEnvironmentSdk;
}  // namespace

TextureShareSdk& GetTextureShareSdk() { return gSdk ? *gSdk : Absent(); }
void SetTextureShareSdk(TextureShareSdk* sdk) { gSdk = sdk; }

std::string SelectTextureShareSdkFromEnvironment()
{
    const char* value = std::getenv(kTextureShareVariable);
    const std::string choice = value ? value : "";
    if (choice.empty()) return std::string("Unreal texture share: ") + (gSdk ? "installed library" : kTextureShareNotAvailable);
    if (choice != "test")
        return std::string("Unreal texture share: unknown ") + kTextureShareVariable + " value \"" + choice + "\": " +
               (gSdk ? "installed library" : kTextureShareNotAvailable);
    if (!gEnvironmentSdk)
    {
        gEnvironmentSdk = std::make_unique<TextureShareTestSdk>();
        gEnvironmentSdk->SetAutoPublish(true);
    }
    return "Unreal texture share: in-process test engine (publishes a test picture to every share)";
}

void ReleaseEnvironmentTextureShareSdk()
{
    if (gEnvironmentSdk) gEnvironmentSdk->ForgetTextures();
    gEnvironmentSdk.reset();
}

}  // namespace vxts
