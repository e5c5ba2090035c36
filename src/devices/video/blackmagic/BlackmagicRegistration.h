// The capture cards' part of the video devices' start-up: the card library chosen from the
// environment (one line under "Devices") and the source list's scan of family 8.
#pragma once

void RegisterBlackmagicCards();
void UnregisterBlackmagicCards();
