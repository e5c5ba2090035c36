// The TCP, UDP and TUIO devices' part of start-up: their makers, and Set string's send through
// a TCP sender.
#pragma once

void RegisterNetworkTextDevices();
void UnregisterNetworkTextDevices();
