// Variables that hold a reference to another object of the project instead of a number: a
// render target ("Mapping", 89), a stage object (16), a canvas (17), a device node (18), an
// asset (19) and a timeline part or video output ("VX Object", 23). The embedded input holds
// the reference, draws the pick list and writes the JSON; these classes add the construction
// defaults, the object curve and the DMX pick (the first object whose DMX index equals the
// 16-bit value), what a removal does to the reference and the curve keys, and the copies to
// other variables and from pins.
#pragma once

#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "variables/VGenericVariable.h"

#include <string>

// The shared bodies; Pin is the embedded input class.
template <class Pin>
class VObjectReferenceVariable : public VGenericVariable<Pin>
{
public:
    VObjectReferenceVariable(uint32_t id, int32_t dataType, VVariableSubList* group, bool createCurves,
                             const char* defaultName, const float colour[3]);

    void Update() override;
    bool OnObjectRemoved(const RemovalPayload& removed) override;
    void ApplyCurveColors() override;
    void CreateCurves() override;
    void RecordCurveKey(double time) override;
    bool HasValue() override { return this->input->ReferencedObject() != nullptr; }
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return this->VarSize.Value() + 1; }

    // The referenced object; null for none.
    VXObject* Object() const { return this->input->ReferencedObject(); }
    // Stores an object (null clears) silently or as an undoable edit; an object of a class the
    // input cannot hold stores null.
    void SetObject(VXObject* object, bool silent);

protected:
    // The object a removal payload announces when it is of one of the class's pointer types.
    virtual VXObject* AnnouncedObject(const RemovalPayload& removed) const = 0;
    // After every change of the value that readers must notice (assets move their counters on).
    virtual void ValueChanged() {}
    // What a copy or a pin carries besides the value.
    virtual void CopySettingsFrom(Pin& pin, bool silent) { (void)pin, (void)silent; }

    float curveColour[3];
};

class VXMappingVariable : public VObjectReferenceVariable<VXMappingInput>
{
public:
    VXMappingVariable(uint32_t id, VVariableSubList* group, bool createCurves);

protected:
    VXObject* AnnouncedObject(const RemovalPayload& removed) const override;
};

class VFullElementVariable : public VObjectReferenceVariable<VFullElementInput>
{
public:
    VFullElementVariable(uint32_t id, VVariableSubList* group, bool createCurves);

protected:
    VXObject* AnnouncedObject(const RemovalPayload& removed) const override;
    void CopySettingsFrom(VFullElementInput& pin, bool silent) override;
};

class VCanvasVariable : public VObjectReferenceVariable<VCanvasInput>
{
public:
    VCanvasVariable(uint32_t id, VVariableSubList* group, bool createCurves);

protected:
    VXObject* AnnouncedObject(const RemovalPayload& removed) const override;
};

class VDeviceVariable : public VObjectReferenceVariable<VDeviceInput>
{
public:
    VDeviceVariable(uint32_t id, VVariableSubList* group, bool createCurves);

protected:
    VXObject* AnnouncedObject(const RemovalPayload& removed) const override;
    void CopySettingsFrom(VDeviceInput& pin, bool silent) override;
};

class VAssetVariable : public VObjectReferenceVariable<VAssetInput>
{
public:
    VAssetVariable(uint32_t id, VVariableSubList* group, bool createCurves);

    // The label of the input's asset kind ("Video", "Audio", ...; "Unknown" for others).
    std::string GetTypeName() override;
    // Stores the asset silently or as an undoable edit, then moves both change counters on.
    void SetAsset(VXObject* asset, bool silent);
    VXObject* Asset() const { return input->reference.current; }
    int32_t AssetKind() const { return input->kind; }
    // The kind the variable stands for, also the kinds it accepts.
    void SetAssetKind(int32_t kind);

protected:
    VXObject* AnnouncedObject(const RemovalPayload& removed) const override;
    void ValueChanged() override;
    void CopySettingsFrom(VAssetInput& pin, bool silent) override;
};

// A reference to a timeline group, timeline, section, layer, marker or video output; no
// curves and no DMX channels.
class VXObjectVariable : public VGenericVariable<VXObjectInput>
{
public:
    VXObjectVariable(uint32_t id, VVariableSubList* group);

    // Binds a reference read before its object existed. The global variables are read before
    // the timelines and video outputs they may name, so a frame of the load that steps them
    // keeps the id waiting; the end of the load settles it (VVariableList::SettlePendingReferences).
    void Update() override { input->BindPendingWhenThere(); }
    bool OnObjectRemoved(const RemovalPayload& removed) override;
    bool HasValue() override { return input->reference.current != nullptr; }
    bool CopyValueTo(VVariable* destination) override;
    bool SetFromInput(VNodeInput* input, bool silent) override;
    int DmxChannelCount() override { return 0; }

    VXObject* Object() const { return input->reference.current; }
    int32_t KindFilter() const { return input->kindFilter.current; }
};

// The label of an asset kind bit, as asset variables name themselves.
const char* AssetKindLabel(int32_t kind);
