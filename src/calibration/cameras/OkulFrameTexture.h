// A camera frame turned into a texture: the previews of the camera nodes and the frames that
// node pins hand on as textures.
#pragma once

#include "render/shaders/GlTexture.h"

#include <opencv2/core/mat.hpp>

#include <memory>

// Replaces the texture's image with the frame (BGRA, BGR, or one grey channel shown as grey),
// making the texture anew when there is none or its size differs. An empty frame drops the
// texture and gives false. Needs the current GL context.
bool UploadMatToTexture(const std::shared_ptr<cv::Mat>& frame, std::shared_ptr<GlTexture>& texture);
