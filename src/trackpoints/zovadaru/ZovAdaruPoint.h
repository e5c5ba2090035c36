// A reference point of a stage object that follows a tracker: where it sits on the object
// ("Pos", in the owner's frame without scale), which tracker marker it is matched to ("Names":
// a trackable name and, after a hyphen, an LED number), its display colour and its owner. The
// owner feeds it the marker's measured positions; a velocity estimate over those samples lets
// the owner carry the point on between samples and look ahead to cover latency.
//
// The class sits below the stage library (it needs only the object model), so both the stage
// objects that own points and the tracking systems can use it.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"
#include "trackpoints/VelocityEstimator.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

// The turn a tracker's Euler angles stand for (degrees about x, y and z, as the receivers give
// them): the ZovAdaru system turns its tracker glyphs by it and a follower of a camera tracker
// takes it as the camera's turn, so both show one pose alike.
inline glm::quat TrackerAnglesToRotation(const glm::vec3& degrees) { return glm::quat(degrees * 0.017453292f); }

class ZovAdaruPoint : public VXObject
{
public:
    static constexpr uint32_t kNameId = 71;
    static constexpr uint32_t kPosId = 43;
    static constexpr uint32_t kEditColorId = 70;
    static constexpr uint32_t kNamesId = 221;
    static constexpr int kDefaultWindow = 5;

    // The owner's reference as read from a file, kept until the owner resolves it after the
    // load: by id, or by 16-letter key in older files; id -1 and no key when absent.
    struct OwnerRef
    {
        int64_t id = -1;
        char key[kObjectKeyLength + 1] = {};
        bool byId = false;
        bool valid = false;
    };

    explicit ZovAdaruPoint(uint32_t id);
    ~ZovAdaruPoint() override = default;

    // "Name", "Pos", "EditColor", "Names", then "Owner" (the owner's VXId) when an owner is
    // set, or the reference as read while it is still unresolved.
    void WriteJson(JsonWriter& writer) override;
    // Present keys only, stored without change records; "Names" is parsed again. "Owner" is
    // kept as OwnerReference for the owner to resolve.
    void ReadJson(const JsonValue& json);
    // Pos marks the position edited; Names parses the label again.
    void OnPropertyChanged(int propertyId) override;
    const char* GetName() override { return Name.Text(); }

    // Splits Names at every '-': one part is the trackable name; two parts the name and an
    // LED number (atol of the second, kept to its low 8 bits); anything else sets neither
    // flag and leaves the name as it was.
    void ParseLabel();

    // A new measured position at the steady clock's now (or at the given time in ns): feeds
    // the velocity estimate, sets the measured and current positions and marks the point
    // valid for this frame. The first sample starts the estimate where the marker is, so it
    // never measures a speed from where the point was made.
    void SetMeasured(const glm::vec3& position);
    void SetMeasured(const glm::vec3& position, int64_t nowNs);
    // No sample this frame: current := measured + velocity × (now − last sample) × multiplier,
    // with the velocity damped while the history is filling; marks the point valid.
    void Interpolate(float multiplier, int64_t nowNs);
    // The current position carried on by the damped velocity over rate seconds; the current
    // position itself when rate is exactly 0.
    glm::vec3 Predict(float rate) const;
    // The velocity averaged over the history, scaled by count / capacity while not full.
    glm::vec3 DampedVelocity() const { return Velocity.DampedVelocity(); }

    // The history's capacity (the owner's "VelBufferSize"); at least 1. Held samples beyond
    // it are dropped, oldest first.
    void SetWindow(int window);
    int Window() const { return Velocity.Window(); }
    std::size_t SampleCount() const { return Velocity.SampleCount(); }
    int64_t LastSampleTime() const { return Velocity.LastTime(); }
    // Whether any position was measured yet (a point never seen has nothing to carry on from).
    bool Sampled() const { return HasSample; }

    // The owner reference looked up now (by id, else by key) and stored as the owner; the
    // found object or null. The reference is spent either way.
    VXObject* ResolveOwner();
    void SetOwner(VXObject* owner) { Owner = owner; OwnerReference = OwnerRef(); }

    VXSizedStringProperty<32> Name;       // 71
    VXProperty<glm::vec3> Pos;            // 43
    VXProperty<glm::vec3> EditColor;      // 70
    VXSizedStringProperty<64> Names;      // 221: the tracker marker, "trackable" or "trackable-led"

    glm::vec3 Measured{0.0f};
    glm::vec3 Current{0.0f};
    // Set by SetMeasured and Interpolate; the owner clears it each frame.
    bool Valid = false;
    // Set when Pos changes; the owner rebuilds its helper spheres and clears it.
    bool Changed = false;

    // What ParseLabel took from Names.
    std::string TrackerName = "0";
    uint8_t Index = 0;
    bool HasName = false;
    bool HasIndex = false;

    OwnerRef OwnerReference;
    VXObject* Owner = nullptr;

private:
    VelocityEstimator Velocity;
    bool HasSample = false;
};

// Whether the object is a tracker-follow point.
inline bool IsZovAdaruPoint(const VXObject* object) { return object && object->VXType == VXType_TransformCoordinator; }
