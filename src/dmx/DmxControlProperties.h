// The control channels of the show as properties of the global object (ids 269 to 296), made
// with the DMX controller, so that an edit of the "Control by DMX" window is one undo step and a
// peer's record of one finds its property on every machine, whether or not that machine ever
// drew the window. The controller's plain channels follow every change, undo included.
#pragma once

#include "core/object/VXDummyObject.h"
#include "core/object/VXProperty.h"

#include <algorithm>
#include <vector>

namespace vxdmx
{
inline constexpr uint32_t kDmxControlUniverseId = 269;
inline constexpr uint32_t kDmxControlCmdEnableId = 292;
inline constexpr uint32_t kDmxControlCmdId = 270;
inline constexpr uint32_t kDmxControlOutputfadeEnableId = 293;
inline constexpr uint32_t kDmxControlOutputfadeId = 271;
inline constexpr uint32_t kDmxControlGlobalsEnableId = 296;
inline constexpr uint32_t kDmxControlGlobalsId = 273;

// Takes a start channel of the control universe into channel when it lies in 1..512; the
// functions count on from it, so one outside (0 would land on the previous universe's last
// channel) keeps the current channel and is logged. False when it was not taken.
bool TakeControlChannel(const char* key, int32_t value, int& channel);

struct DmxControlProperties
{
    DmxControlProperties(VXDummyObject* global, const PropertyCallback& changed)
        : owner(global),
          universe(global, kDmxControlUniverseId, 1, changed),
          cmdEnable(global, kDmxControlCmdEnableId, false, changed),
          cmd(global, kDmxControlCmdId, 1, changed),
          outputfadeEnable(global, kDmxControlOutputfadeEnableId, false, changed),
          outputfade(global, kDmxControlOutputfadeId, 10, changed),
          globalsEnable(global, kDmxControlGlobalsEnableId, false, changed),
          globals(global, kDmxControlGlobalsId, 70, changed)
    {
        if (owner)
            for (VXCallbackPropertyBase* p : All()) owner->AddProperty(p);
    }
    ~DmxControlProperties()
    {
        // The global object may have gone before the controller (shut-down releases it).
        if (!owner || GlobalObject() != owner) return;
        auto& list = owner->Properties;
        for (VXCallbackPropertyBase* p : All()) list.erase(std::remove(list.begin(), list.end(), p), list.end());
    }
    DmxControlProperties(const DmxControlProperties&) = delete;
    DmxControlProperties& operator=(const DmxControlProperties&) = delete;

    std::vector<VXCallbackPropertyBase*> All()
    {
        return {&universe, &cmdEnable, &cmd, &outputfadeEnable, &outputfade, &globalsEnable, &globals};
    }
    // The controller's values, taken without a record (a project read or a reset set them).
    template <class Channels>
    void Pull(const Channels& c)
    {
        universe.SetSilently(c.universe);
        cmdEnable.SetSilently(c.cmdEnable);
        cmd.SetSilently(c.cmd);
        outputfadeEnable.SetSilently(c.outputfadeEnable);
        outputfade.SetSilently(c.outputfade);
        globalsEnable.SetSilently(c.globalsEnable);
        globals.SetSilently(c.globals);
    }
    template <class Channels>
    void Push(Channels& c) const
    {
        c.universe = universe.current;
        c.cmdEnable = cmdEnable.current;
        TakeControlChannel("CMD", cmd.current, c.cmd);
        c.outputfadeEnable = outputfadeEnable.current;
        TakeControlChannel("Outputfade", outputfade.current, c.outputfade);
        c.globalsEnable = globalsEnable.current;
        TakeControlChannel("Globals", globals.current, c.globals);
    }

    VXDummyObject* owner;
    VXProperty<int32_t> universe;
    VXProperty<bool> cmdEnable;
    VXProperty<int32_t> cmd;
    VXProperty<bool> outputfadeEnable;
    VXProperty<int32_t> outputfade;
    VXProperty<bool> globalsEnable;
    VXProperty<int32_t> globals;
};
}  // namespace vxdmx
