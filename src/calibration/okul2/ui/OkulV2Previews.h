// The blob previews a previews run found, handed to the cameras whose tiles show them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Each (camera id, image path) entry becomes that Okul camera's preview picture: its capture
// image path is set and the picture is loaded. Entries naming no Okul camera, or a file that
// cannot be read, are skipped. Returns how many cameras took a picture. Main thread (GL).
int LoadOkulBlobPreviews(const std::vector<std::pair<uint32_t, std::string>>& previews);
