// The timecode part of the DMX in window: the Art-Net timecode inputs with their name, offset,
// grace period and received time, and the recent senders that no input names, each of which
// one click turns into an input.
#pragma once

namespace vxdmx
{
class DMXController;

void DrawDmxTimecodeInputs(DMXController& dmx);
}  // namespace vxdmx
