// An object other than a layer whose node program has a window of its own: a projector or a
// content area. Their variable lists are found in that window's scope through it.
#pragma once

class VLayerWindow;

class NodeWindowOwner
{
public:
    // The program's window; null while it has none.
    virtual VLayerWindow* OwnedNodeWindow() = 0;

protected:
    ~NodeWindowOwner() = default;
};
