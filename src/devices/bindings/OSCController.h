// The OSC control interface: the variable bindings driven by OSC addresses, the master fade and
// volume bindings, and the per-frame dispatch that also runs every timeline's transport and cue
// bindings. It owns the "OSC" project section and the windows "OSC in" and "Control by OSC"
// (OscControlWindows.cpp).
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/object/VXProperty.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/bindings/BindingValues.h"
#include "devices/network/OscMessage.h"
#include "timeline/OscBinding.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class JsonWriter;
class VDeviceNode;
class VVariable;

inline constexpr uint32_t kOscBindingsPropertyId = 148;
inline constexpr uint32_t kOscControlEnablePropertyId = 154;
inline constexpr uint32_t kMasterFadeBindingId = 1000000004u;
inline constexpr uint32_t kMasterVolumeBindingId = 1000000005u;
inline constexpr const char* kMasterFadeAddress = "/vx/playctrl/master/fade";
inline constexpr const char* kMasterVolumeAddress = "/vx/playctrl/master/volume";

// Removes in place every space and every "#", "*", ",", ".", "?", "[", "]", "{", "}", "@",
// "_", "-": the characters OSC gives a meaning to, or that would make addresses differ from
// the names people type. "/" stays.
void SanitizeOscAddress(std::string& text);

class OSCController
{
public:
    // Bindings and ControlEnable join the global object's properties; the master bindings are
    // made.
    OSCController();
    ~OSCController();
    OSCController(const OSCController&) = delete;
    OSCController& operator=(const OSCController&) = delete;

    // "Master fade" (1000000004) and "Master volume" (1000000005), appended to MasterBindings.
    void CreateMasterBindings();

    // A device frame ran: the receivers delivered a new frame.
    void NoteDeviceFrame()
    {
        ++mDeviceFrames;
    }
    uint64_t DeviceFrames() const { return mDeviceFrames; }

    // The first argument of the message at `address` of the first running OSC receiver that
    // holds one with a usable first argument (none, nil, int32, float or string); false when
    // none does. Each address is looked up once per frame.
    bool GetOscValue(const std::string& address, OscBindValue& out);
    // The per-frame dispatch: variable bindings always; master, transport and cue bindings
    // while ControlEnable is on.
    void Update();

    // The project section's value: {"Table", "Control.Enable", "Control.Master"}.
    void WriteJson(JsonWriter& writer) const;
    void ReadJson(const JsonValue& section);
    // Project reset: every binding removed, the lists emptied, control off (silently).
    void Reset();
    // Bindings whose variable goes with the removed object are removed with undo records.
    bool OnObjectRemoved(const RemovalPayload& removed);
    // A record takes the binding away: a binding of the table leaves it (the record speaks for
    // the table); a master binding stays, false, since no record makes or takes the two.
    bool LetGoOfBinding(OscBinding& binding);

    // New bindings for one variable: one per component, addresses prefix + name [+ "/" label].
    std::vector<OscBinding*> MakeBindings(VVariable* variable, const std::string& prefix);
    // The "Regenerate" command of "OSC in": one undo step; returns the number of new bindings.
    int Regenerate();

    // The windows (OscControlWindows.cpp), drawn into the window the tool-window pass began.
    void DrawBindingWindow();
    void DrawControlWindow();

    VXObjectCollectionProperty<OscBinding> Bindings;  // 148, on the global object
    std::vector<OscBinding*> MasterBindings;          // 0 master fade, 1 master volume
    VXProperty<bool> ControlEnable;                   // 154, on the global object

private:
    struct Lookup
    {
        bool found = false;
        OscBindValue value;
    };
    // Looks up the binding's address once per device frame: false (with the idle step taken)
    // when nothing is there or the delivered message was already acted on.
    bool FetchFresh(OscBinding& binding, const std::string& address, OscBindValue& out);
    // A cue binding's turn: true when its element is a cue and a fresh message is at its address.
    bool FetchCue(OscBinding& binding, bool isCue, const std::string& address);
    void UpdateVariableBindings();
    void UpdateMasterBindings();
    void UpdateTimelineBindings();

    // The receiver's message at the address, as the receiver's own lookup answers it.
    bool FindReceiverMessage(VDeviceNode& receiver, const std::string& address, OscMessage& out);

    uint64_t mDeviceFrames = 0;
    std::unordered_map<std::string, Lookup> mFrameLookups;
    bool mOnGlobalObject = false;
};

OSCController* GetOSCController();
OSCController* CreateOSCController();
void DestroyOSCController();
