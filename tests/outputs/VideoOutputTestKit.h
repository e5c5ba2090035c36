// Pieces of the video output tests: a machine entry, a window host over the real headless
// back end with a manual clock and a recording window policy, a fixture that owns the GL
// context (the back end's), the undo controller and the output classes, and the outputs'
// registration run as the program's start runs it.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/MachineEntry.h"
#include "core/wiring/Registrar.h"
#include "stage/outputs/OutputWindow.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/Clock.h"
#include "platform_app/HeadlessBackend.h"
#include "platform_app/WindowPolicy.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vxtest
{
// A cluster machine entry of the tests; role and connection can change during a test.
class TestMachine : public MachineEntry
{
public:
    TestMachine(std::string address, int32_t role = MachineRole_Primary, int32_t connection = 0)
        : address(std::move(address)), role(role), connection(connection)
    {
    }
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return address; }
    std::string GroupName() const override { return {}; }
    std::string Name() const override { return "Machine " + address; }
    const std::string& DataAddr() const override { return address; }
    int32_t DataConnectionState() const override { return connection; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

    std::string address;
    int32_t role;
    int32_t connection;
};

// Windows of the real headless back end; the first one opened stands for the main window.
class HeadlessOutputHost final : public OutputWindowHost
{
public:
    HeadlessOutputHost()
    {
        backend.Initialise(vxapp::RendererOptions{});
        policy.SetRecording(true);
    }
    ~HeadlessOutputHost() override
    {
        windows.clear();
        main.reset();
    }
    bool OpenMain()
    {
        main = backend.CreateAppWindow(vxapp::WindowFormat{}, nextId++);
        return main != nullptr;
    }
    vxapp::AppWindow* OpenWindow(const vxapp::WindowFormat& format) override
    {
        lastFormat = format;
        ++opened;
        windows.push_back(backend.CreateAppWindow(format, nextId++));
        return windows.back().get();
    }
    vxapp::AppWindow* MainWindow() override { return main.get(); }
    vxapp::WindowPolicy& Policy() override { return policy; }
    double NowSeconds() override { return clock.Now(); }
    float MeasuredFps() override { return 60.0f; }
    std::vector<vxapp::DisplayInfo> Displays() override { return displays; }
    vxapp::AppWindow* NewestWindow() override { return windows.empty() ? main.get() : windows.back().get(); }

    vxapp::HeadlessBackend backend;
    vxapp::ManualClock clock{100.0};
    vxapp::WindowPolicy policy;
    std::unique_ptr<vxapp::AppWindow> main;
    std::vector<std::unique_ptr<vxapp::AppWindow>> windows;
    vxapp::WindowFormat lastFormat;
    std::vector<vxapp::DisplayInfo> displays;
    int opened = 0;
    int nextId = 0;
};

class VideoOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        RegisterOutputClasses();
        host = std::make_unique<HeadlessOutputHost>();
        ASSERT_TRUE(host->OpenMain());
        host->main->MakeContextCurrent();
        env.host = host.get();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        UnregisterOutputClasses();
        SetUndoController(nullptr);
        MachineEntryList().clear();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
        host.reset();
    }

    VideoOutput* Output(glm::ivec2 resolution = {64, 32}) { return CreateVideoOutput(AllocateObjectId(), &env, resolution); }

    // RGBA of a framebuffer pixel counted from the top of the picture.
    static std::array<int, 4> PixelTop(const GlFbo& fbo, int x, int y)
    {
        unsigned char p[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.GetId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, fbo.GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    static std::array<int, 4> TexturePixelTop(const NodeTexture& texture, int x, int y)
    {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GetId(), 0);
        unsigned char p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, texture.GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<HeadlessOutputHost> host;
    VideoOutputEnvironment env;
};

// A fresh object list with its global object, undo as the undo controller, and the outputs
// registered into registrar and run up to the video output controller, which controller names.
inline void StartRegisteredOutputs(std::unique_ptr<UndoController>& undo, Registrar& registrar,
                                   VideoOutputController*& controller)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    CreateGlobalObject();
    undo = std::make_unique<UndoController>();
    SetUndoController(undo.get());
    RegisterOutputs(registrar, nullptr);
    ASSERT_TRUE(registrar.Run(ControllerRow::VideoOutputController));
    controller = GetVideoOutputController();
    ASSERT_NE(controller, nullptr);
}
}  // namespace vxtest
