// Decodes the sound of a whole file in process: the first audio stream, decoded with
// libavcodec and resampled by the audio filter graph into planar float at a given rate.
#pragma once

#include "platform_audio/AudioBuffer.h"

#include <filesystem>
#include <memory>
#include <string>

// The file's own channel count at `sampleRate`; null with the reason in `error` when the file
// cannot be opened, has no decodable audio stream or yields no samples.
std::shared_ptr<vxaudio::Buffer> DecodeAudioFile(const std::filesystem::path& path, int sampleRate, std::string* error = nullptr);
