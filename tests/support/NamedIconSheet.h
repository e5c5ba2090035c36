// Tests that read which icons a window drew give the icon sheet a texture name of its own, so
// that its pictures are told from text drawn with the font's texture; the sheet's own name
// comes back when the test ends, however it ends.
#pragma once

#include "ui/VWindowBase.h"

#include <cstdint>

namespace vxtest
{
class NamedIconSheet
{
public:
    explicit NamedIconSheet(std::intptr_t name = 4242) : mSaved(IconAtlasTexture)
    {
        IconAtlasTexture = reinterpret_cast<ImTextureID>(name);
    }
    ~NamedIconSheet() { IconAtlasTexture = mSaved; }
    NamedIconSheet(const NamedIconSheet&) = delete;
    NamedIconSheet& operator=(const NamedIconSheet&) = delete;

private:
    ImTextureID mSaved;
};
}  // namespace vxtest
