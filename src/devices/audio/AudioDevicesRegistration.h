// What the audio devices plug into the program: the makers of the audio input (10005) and
// output (10004), and the links through which the media-player nodes, device pins and the
// top status bar reach them.
#pragma once

#include <string>
#include <utility>
#include <vector>

template <class T>
class VXCallbackProperty;

void RegisterAudioDevices();
void UnregisterAudioDevices();

// The audio output devices of the scene root's device collection with their "Vol", in order.
std::vector<std::pair<std::string, VXCallbackProperty<float>*>> AudioOutputVolumes();
