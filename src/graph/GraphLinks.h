// What pins and nodes need of the parts of the node graph that sit above them: the layer a
// node program runs in, the variable that embeds a pin, the cluster event of a pressed
// trigger and the template-writing depth. The layer model, the variables and the cluster
// controller implement or install these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class VXObject;

// The state of the layer that owns a node program.
class LayerState
{
public:
    virtual ~LayerState() = default;
    virtual bool IsActive() const = 0;
    virtual bool IsPlaying() const = 0;
    // The layer's name, used in its nodes' log lines.
    virtual std::string LayerName() const { return {}; }
    // The layer's own fade, and its timeline's fade factor as the layer's setting for
    // timeline fades asks for it; render nodes fade their output by the product.
    virtual float LayerFade() const { return 1.0f; }
    virtual float TimelineFadeFactor() const { return 1.0f; }
    // The timeline object that holds the layer; null when it has none.
    virtual VXObject* TimelineObject() const { return nullptr; }
    // The layer's MasterFade property on its own (without its ramps).
    virtual float MasterFadeValue() const { return 1.0f; }
    // The layer's "Muted" property, and whether the timeline lane it sits on is muted.
    virtual bool IsMuted() const { return false; }
    virtual bool IsLaneMuted() const { return false; }
    // The factor of the layer's cross-fade while it is in one; 1 otherwise.
    virtual bool InCrossFade() const { return false; }
    virtual float CrossFadeFactor() const { return 1.0f; }
    // The summary of the machines the layer runs on ("Run on:" and one line per machine);
    // false, out untouched, when there is none (outside a cluster).
    virtual bool GetRunOnText(std::string& out) const
    {
        (void)out;
        return false;
    }
    // The layer's choice of the machines it runs on, drawn into the current ImGui window while
    // the cluster is on (the side panel of the layer's node window); nothing otherwise.
    virtual void DrawRunOnChoice() {}
};

class VNodeInputOutput;

// The node window that holds a layer node: a layer's, an output content area's or a
// projector's. The node editor implements it.
class LayerNodeWindow
{
public:
    virtual ~LayerNodeWindow() = default;
    // The layer that owns the window; null for content areas and projectors.
    virtual LayerState* OwnerLayer() = 0;
    // Removes the last wire of the window that has the pin at either end, for undo when
    // undo recording is on.
    virtual void RemoveConnectionOfPin(VNodeInputOutput* pin) = 0;
    // A pin is about to be deleted while its node stays (dynamic pins re-read or rebuilt): the
    // window lets go of every pointer to it that it keeps across frames.
    virtual void ForgetPin(VNodeInputOutput* pin) { (void)pin; }
    // The object id of the window's owner (layer, stage object or content polygon), written
    // into the records of its wires; 4294967295 when the window has no owner.
    virtual uint32_t OwnerObjectId() { return 4294967295u; }
    // The object that owns the window (the layer, else the content area, else the
    // projector), whose id a node's record names; null when there is none.
    virtual VXObject* OwnerObject() { return nullptr; }
};

// A variable that embeds a pin.
class PinOwnerVariable
{
public:
    virtual ~PinOwnerVariable() = default;
    virtual uint32_t VariableObjectId() const = 0;
    // The layer that owns the variable's list; null when the list belongs to a content area
    // or a projector, or to the global variables.
    virtual LayerState* OwningLayer() = 0;
    // The node window of the list's owner (a layer's, a projector's or a content area's
    // program); null for the global variables and for an owner without a program.
    virtual LayerNodeWindow* OwnerNodeWindow() { return nullptr; }
};

// Sends an object event to the cluster peers: (object id, pin index or -1, event). Empty until
// the cluster controller installs it; then nothing is sent.
using ObjectEventSender = std::function<void(uint32_t objectId, int32_t pinIndex, const std::string& event)>;
ObjectEventSender& GetObjectEventSender();
void SendObjectEvent(uint32_t objectId, int32_t pinIndex, const std::string& event);

// Raised while a layer template is written: pins then write "Watch" as false.
extern int gLayerTemplateWriteDepth;

// The version number of the project file being loaded (major x 100 + minor x 10 + patch), 0
// when no project is being loaded or its version is unknown. Node readers shift the pin type
// ids of files from before 4.5.2. The project manager installs the source.
using LoadingProjectVersionSource = std::function<int32_t()>;
LoadingProjectVersionSource& GetLoadingProjectVersionSource();
int32_t LoadingProjectVersion();
