// Real media files for tests, made by Debian's ffmpeg with an argv vector. Each function fails
// the calling test (a gtest failure) when ffmpeg does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vxtest
{
// Runs ffmpeg quietly with the given arguments after "-v error -nostdin -y"; true on success.
bool RunFfmpeg(std::vector<std::string> args);
// An H.264 test pattern clip.
void MakeTestClip(const std::filesystem::path& path, double seconds = 2, int fps = 25, int width = 320,
                  int height = 240);
// One PNG still of the test pattern.
void MakeTestStill(const std::filesystem::path& path, int width = 64, int height = 48);
// frames PNG files "<prefix>_0000.png" ... in folder (created when missing).
void MakeTestSequence(const std::filesystem::path& folder, const std::string& prefix, int frames, int fps = 10);
// A 440 Hz sine tone at 48 kHz.
void MakeTestTone(const std::filesystem::path& path, double seconds = 1, int channels = 1);
// A closed box of 2 x 1 x 0.5 units as a Wavefront .obj (eight corners, twelve triangles).
void MakeTestBoxObj(const std::filesystem::path& path);
}
