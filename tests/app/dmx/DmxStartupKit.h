// The DMX controller of these tests: made by the DMX subsystem's registration as the start-up
// makes it, and sending nowhere but the loopback.
#pragma once

#include "app/dmx/DmxRegistration.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "dmx/DmxController.h"
#include "dmx/DmxTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace dmxstartup
{
// The nodes' ArtDmx goes to artNetPort on the loopback, sACN and the broadcasts to loopback
// ports of their own.
inline void KeepOnLoopback(vxdmx::DMXController& dmx, uint16_t artNetPort,
                           uint16_t broadcastPort = dmxtest::FreeUdpPort())
{
    dmx.Network().receiverIp = "127.0.0.1";
    dmx.Engine().SetEndpoints(artNetPort, dmxtest::FreeUdpPort(), "127.0.0.1", broadcastPort);
}

// A registrar holding the DMX subsystem alone, its controller made and kept on the loopback.
// Call through ASSERT_NO_FATAL_FAILURE; resetting the registrar unregisters the controller.
inline void StartDmxOnLoopback(std::unique_ptr<Registrar>& registrar, vxdmx::DMXController*& dmx, uint16_t artNetPort)
{
    registrar = std::make_unique<Registrar>();
    registrar->Register(Subsystem_Dmx, RegisterDmx, UnregisterDmx);
    ASSERT_TRUE(registrar->Run(ControllerRow::DmxController));
    dmx = vxdmx::GetDmxController();
    ASSERT_NE(dmx, nullptr);
    KeepOnLoopback(*dmx, artNetPort);
}
} // namespace dmxstartup
