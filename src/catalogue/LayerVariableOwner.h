// What a variable list needs of the layer that owns it: the layer's own fields that its
// built-in variables are bound to, its node window and its timeline's playhead. The layer
// model sits above the variables and implements this.
#pragma once

#include <cstddef>
#include <glm/vec4.hpp>
#include <string>

class LayerState;
class VLayerWindow;
class VXObject;

class LayerVariableOwner
{
public:
    virtual ~LayerVariableOwner() = default;
    virtual VXObject* LayerObject() = 0;
    virtual LayerState* LayerStateOf() = 0;
    virtual VLayerWindow* LayerWindow() = 0;
    // The layer's name field (capacity bytes with the terminating zero).
    virtual char* LayerNameField(size_t& capacity) = 0;
    virtual glm::vec4* LayerEditColorField() = 0;
    virtual float* LayerStartField() = 0;
    virtual float* LayerDurationField() = 0;
    virtual bool* LayerDisabledField() = 0;
    virtual float* LayerFadeInField() = 0;
    virtual float* LayerFadeOutField() = 0;
    virtual int32_t* LayerDmxUniverseField() = 0;
    virtual int32_t* LayerDmxChannelField() = 0;
    // "Curves.PanWithLayer".
    virtual bool LayerPansCurves() const = 0;
    // The playhead of the layer's timeline, in seconds.
    virtual double LayerPlayheadSeconds() const = 0;
    // The layer's start or duration changed by hand: its timeline's marker times follow.
    virtual void RefreshTimelineMarkerTimes() {}
};
