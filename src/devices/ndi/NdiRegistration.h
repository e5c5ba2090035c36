// The NDI devices' part of start-up: their makers.
#pragma once

void RegisterNdiDeviceMakers();
