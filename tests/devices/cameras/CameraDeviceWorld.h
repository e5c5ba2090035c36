// What the camera device tests share: the device world (device controller, this machine, the
// undo controller) with a real headless GL context, a source offered by this computer and
// chosen in a device's "Run on" list, device frames as the program steps them, and pixels of a
// device's texture read back top row first, and another machine of the cluster that offers a
// camera.
#pragma once

#include "devices/DeviceTestKit.h"
#include "support/StandInMachineEntry.h"
#include "support/StepUntil.h"

#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceRunOn.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cameratest
{
using Rgba8 = std::array<uint8_t, 4>;

struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // top row first
    Rgba8 At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// The texture's pixels, its top row (the highest v) first.
inline Pixels ReadBack(const NodeTexture& t)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.GetId(), 0);
    Pixels p{t.GetWidth(), t.GetHeight(), {}};
    std::vector<uint8_t> raw(size_t(p.width) * size_t(p.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    p.rgba.resize(raw.size());
    const size_t row = size_t(p.width) * 4;
    for (int y = 0; y < p.height; ++y)
        std::copy_n(&raw[size_t(p.height - 1 - y) * row], row, &p.rgba[size_t(y) * row]);
    return p;
}

// A Secondary at 10.0.0.9 in the machine list whose "Run on" list offers the source in the
// family. However the test ends, it leaves the list, the run-on hooks go back to none and the
// cluster link is switched off.
class PeerOfferingCamera
{
public:
    PeerOfferingCamera(const std::string& source, int family) : cameras{{"", source, "10.0.0.9"}}
    {
        peer.SetAddress("10.0.0.9", "");
        peer.SetRole(MachineRole_Secondary);
        MachineEntryList().push_back(&peer);
        GetDeviceRunOnHooks().peerSources = [this, family](const MachineEntry* machine, int asked) {
            return machine == &peer && asked == family ? &cameras : nullptr;
        };
    }
    ~PeerOfferingCamera()
    {
        GetDeviceRunOnHooks() = DeviceRunOnHooks();
        DefaultClusterLink().enabled = false;
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &peer), machines.end());
    }
    PeerOfferingCamera(const PeerOfferingCamera&) = delete;
    PeerOfferingCamera& operator=(const PeerOfferingCamera&) = delete;

    StandInMachineEntry peer;
    const std::vector<DeviceSource> cameras;
};

class CameraDeviceWorld : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        DeviceWorld::SetUp();
    }
    void TearDown() override
    {
        DeviceWorld::TearDown();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    // Made by its registered maker and added; not through Add, whose result is a test device.
    template <class T>
    T* AddCamera(int32_t type)
    {
        VDeviceNode* device = CreateDeviceNodeOfType(type, glm::vec2(0.0f));
        if (device && !controller->AddDevice(device)) return nullptr;
        return dynamic_cast<T*>(device);
    }
    // This computer offers the source in the family, and the device's "Run on" list takes it.
    void OfferAndSelect(VDeviceNode& device, int family, const std::string& name)
    {
        std::vector<DeviceSource>* list = controller->sources.GetFamilyList(family);
        bool offered = false;
        for (const DeviceSource& s : *list) offered |= s.Name == name;
        if (!offered) controller->sources.AddSource(family, local->DataAddr(), name);
        const DeviceSource source{std::string(), name, local->DataAddr()};
        const std::string key = RunOnKey(source, family, local->DataAddr());
        if (!device.IsSelected(key)) device.WorkOn.AppendSilently(key);
    }
    static void Switch(VDeviceNode& device, bool on) { device.Running.SetSilently(on); }
    // One program frame of the devices: the enable step, then the receivers' updates.
    void Frame()
    {
        controller->DeviceFrame();
        controller->UpdateReceivers();
    }
    template <class Done>
    bool FramesUntil(Done done)
    {
        return vxtest::StepUntil(done, [this] {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }

    vxapp::EglHeadlessContext gl;
};
}  // namespace cameratest
