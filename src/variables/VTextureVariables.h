// The Texture and OpenCV image variables: they carry a shared GPU texture or a shared OpenCV
// image from a writer to readers while the program runs. No curves, ranges, DMX or saved value;
// the variables window shows no value widget for them (a texture shows a thumbnail).
#pragma once

#include "graph/pins/TexturePins.h"
#include "variables/VGenericVariable.h"

#include <memory>

class VTextureVariable : public VGenericVariable<VTextureInput>
{
public:
    VTextureVariable(uint32_t id, VVariableSubList* group, bool createCurves = false);

    NodeTextureRef Texture() const { return input->texture; }
    // Stores a shared texture; the change counters move on.
    void SetTexture(NodeTextureRef texture) { input->SetTexture(std::move(texture)); }

    // A texture is held only while some writer sets it again every frame: at a frame start
    // with no set since the previous one it is released (its memory goes when no other holder
    // remains).
    void OnFrameStart() override;
    // Shares the texture with another texture variable, whose counters move on.
    bool CopyValueTo(VVariable* destination) override;
    // Changes nothing: a variable made from a node's input starts empty.
    bool SetFromInput(VNodeInput*, bool) override { return true; }
    // No DMX channels.
    int DmxChannelCount() override { return 0; }

    // The input's change counter as read at the latest frame start and at the one before.
    int32_t counterAtFrameStart = 0;
    int32_t counterBefore = 0;
    // The input's write count at the latest frame start.
    uint64_t writesAtFrameStart = ~uint64_t{0};
};

class VCVMatVariable : public VGenericVariable<VCVMatInput>
{
public:
    VCVMatVariable(uint32_t id, VVariableSubList* group, bool createCurves = false);

    std::shared_ptr<cv::Mat> Image() const { return input->image; }
    // The frame stamp of the image; -1 before the first.
    int32_t FrameStamp() const { return input->changeCounter; }
    // Shares the image (a null image is refused) with its frame stamp.
    void SetImage(std::shared_ptr<cv::Mat> image, int32_t frameStamp);

    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput*, bool) override { return true; }
    // No DMX channels.
    int DmxChannelCount() override { return 0; }
};
