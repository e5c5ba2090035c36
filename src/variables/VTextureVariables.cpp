#include "variables/VTextureVariables.h"

#include "variables/VVariableSubList.h"

VTextureVariable::VTextureVariable(uint32_t id, VVariableSubList* group, bool)
    : VGenericVariable<VTextureInput>(id, VariableType_Texture, group)
{
    lastDmxCounter = 0;
    valueShownInWindow = false;
    if (group) Name.SetText(group->MakeUniqueName("Texture"));
}

void VTextureVariable::OnFrameStart()
{
    // Writes are counted without wrapping: the pin's 8-bit change counter comes round to the
    // same value after 256 writes in one frame.
    const uint64_t writes = input->writes;
    const int32_t counter = input->changeCounter;
    // Nobody set the texture since the last frame start. An empty variable is left as it is,
    // so that its counter stays put and readers see no new content every other frame.
    if (writes == writesAtFrameStart && input->texture) input->SetTexture(nullptr);
    writesAtFrameStart = writes;
    counterBefore = counterAtFrameStart;
    counterAtFrameStart = counter;
}

bool VTextureVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VTextureVariable*>(destination);
    if (!other || destination->dataType != VariableType_Texture) return false;
    other->input->SetTexture(input->texture);
    return true;
}

VCVMatVariable::VCVMatVariable(uint32_t id, VVariableSubList* group, bool)
    : VGenericVariable<VCVMatInput>(id, VariableType_OpenCV, group)
{
    lastDmxCounter = 0;
    valueShownInWindow = false;
    if (group) Name.SetText(group->MakeUniqueName("CVMat"));
}

void VCVMatVariable::SetImage(std::shared_ptr<cv::Mat> image, int32_t frameStamp)
{
    if (!image) return;
    input->image = std::move(image);
    input->changeCounter = frameStamp;
}

bool VCVMatVariable::CopyValueTo(VVariable* destination)
{
    auto* other = dynamic_cast<VCVMatVariable*>(destination);
    if (!other || destination->dataType != VariableType_OpenCV) return false;
    other->SetImage(input->image, input->changeCounter);
    return true;
}
