// A ring of framebuffers that holds the last few pictures of a Deltacast stream, so a device
// can hand on a picture some frames late. Each push copies the picture into the entry the
// ring writes next and moves on; the picture handed on is always the oldest one, so with n
// entries it is n - 1 pushes behind the newest, the same number every frame. Main thread,
// GL context current.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"

#include <vector>

namespace deltacast
{
// The video memory a picture takes, in MiB: the bytes of its own internal format a texel, a
// third more with mipmaps; 0 without a picture.
float PictureMegabytes(const NodeTextureRef& picture);

class FrameRing
{
public:
    // Makes `count` empty entries of width × height; false (and the ring as it was) for an
    // empty size.
    bool Rebuild(int count, int width, int height);
    void Clear();
    // An upright copy of `source` into the next entry; nothing without a source or entries.
    void Push(const NodeTexture& source);
    // The oldest picture, or empty while that entry was never filled.
    NodeTextureRef Oldest() const;

    int Size() const { return int(mEntries.size()); }
    bool Empty() const { return mEntries.empty(); }
    int WriteIndex() const { return mWriteIndex; }
    // The size of the entries (0 × 0 without any).
    int Width() const;
    int Height() const;
    // The video memory the entries take, in MiB.
    float Megabytes() const;

private:
    struct Entry
    {
        GlFboRef framebuffer;
        bool filled = false;
    };
    std::vector<Entry> mEntries;
    int mWriteIndex = 0;
};
}  // namespace deltacast
