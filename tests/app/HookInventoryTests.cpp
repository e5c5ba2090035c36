// The hook inventory over a small program of its own (tests/data/hook_inventory): it counts a
// hook as set only where code the start-up runs gives that very hook a function.
#include "HookInventory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
std::map<std::string, DeclaredHook> SmallProgramHooks()
{
    std::map<std::string, DeclaredHook> hooks;
    for (const DeclaredHook& hook : ReadDeclaredHooks(std::string(VX_TEST_DATA_DIR) + "/hook_inventory/src"))
        hooks[hook.name] = hook;
    return hooks;
}
}  // namespace

TEST(HookInventory, CountsOnlyTheHookItselfGivenAFunctionWhereTheStartupGoes)
{
    const std::map<std::string, DeclaredHook> hooks = SmallProgramHooks();
    struct Case
    {
        const char* name;
        bool set;
        const char* evidence;  // a part of what the inventory says of it
    };
    const Case cases[] = {
        {"PanelHooks.bound", true, "PanelRegistration.cpp:8"},
        {"PanelHooks.boundThroughALocal", true, "PanelRegistration.cpp:11"},
        {"PanelHooks.boundInItsOwnCode", true, "PanelRegistration.cpp:4"},
        {"PanelHooks.initialised", true, "PanelHooks.h:11"},
        {"OtherRecord.namesake", true, "PanelRegistration.cpp:13"},
        {"PanelLink.SetHandler()", true, "PanelRegistration.cpp:16"},
        {"PanelCursorReader", true, "PanelRegistration.cpp:18"},
        {"PanelModifiedSink()", true, "PanelRegistration.cpp:19"},
        // Bound by nothing in the program: a test would bind it.
        {"PanelHooks.boundOnlyByATest", false, ""},
        // Only a member of the same name in another record is assigned.
        {"PanelHooks.namesake", false, "sets OtherRecord.namesake"},
        {"PanelHooks.givenNullptr", false, "given nullptr at src/panels/PanelRegistration.cpp:14"},
        {"SetPanelClock()", false, "given nullptr at src/panels/PanelRegistration.cpp:15"},
        {"PanelLink.SetListener()", false, "given nullptr at src/panels/PanelRegistration.cpp:17"},
        // Bound in a function that the start-up never calls.
        {"PanelHooks.boundWhereTheStartupNeverGoes", false, "PanelRegistration.cpp:25, which the start-up does not reach"},
        {"SetPanelRandom()", false, "PanelRegistration.cpp:26, which the start-up does not reach"},
        // Bound in a method of a class that nothing makes, although code the start-up runs
        // calls a method of that name on another class.
        {"PanelHooks.boundByAClassNothingMakes", false, "PanelWidgets.cpp:7, which the start-up does not reach"},
    };
    for (const Case& c : cases)
    {
        auto found = hooks.find(c.name);
        ASSERT_NE(found, hooks.end()) << c.name;
        EXPECT_EQ(found->second.setByProgram, c.set) << c.name << ": " << found->second.evidence;
        EXPECT_NE(found->second.evidence.find(c.evidence), std::string::npos) << c.name << ": " << found->second.evidence;
    }
    // The setter's own storage is the setter's: it is not a hook of its own.
    EXPECT_FALSE(hooks.count("PanelLink.mHandler"));
    EXPECT_FALSE(hooks.count("PanelLink.mListener"));
    EXPECT_EQ(hooks.size(), std::size(cases));
    EXPECT_EQ(hooks.at("PanelHooks.givenNullptr").location, "src/panels/PanelHooks.h:14");
}
