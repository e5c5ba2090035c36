// The desktop back end's judgement of whether its swaps wait for a vertical blank (the run
// loop's timer stands in when they do not). Needs no display.
#include "platform/app/GlfwBackend.h"

#include <gtest/gtest.h>

using namespace vxapp;

TEST(GlfwBackend, SoftwareRasterisersAndDriverSwitchesMeanNoVerticalBlank)
{
    struct Case
    {
        const char* renderer;
        const char* mesaVblankMode;
        const char* nvidiaSync;
        bool waits;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, nullptr, false}, // Xvfb, or X without a GPU
        {"softpipe", nullptr, nullptr, false},
        {"Mesa X11 Software Rasterizer", nullptr, nullptr, false},
        {"AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6)", nullptr, nullptr, true},
        {"AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6)", "0", nullptr, false},
        {"AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6)", "1", nullptr, true},
        {"NVIDIA GeForce RTX 4090/PCIe/SSE2", nullptr, "0", false},
        {"NVIDIA GeForce RTX 4090/PCIe/SSE2", nullptr, "1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlfwBackend::SwapWaitsForVerticalBlank(c.renderer, c.mesaVblankMode, c.nvidiaSync), c.waits)
            << c.renderer << " vblank_mode=" << (c.mesaVblankMode ? c.mesaVblankMode : "-")
            << " __GL_SYNC_TO_VBLANK=" << (c.nvidiaSync ? c.nvidiaSync : "-");
}
