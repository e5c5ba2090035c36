// Every hook the program's sources declare (a std::function member of a class or record, a
// std::function variable at namespace scope, or a namespace-scope Set.../Install... function
// that takes one), read from the headers, and whether the program's own code ever sets it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct DeclaredHook
{
    std::string name;      // "ViewportToolbarHooks.addPerson", "DesktopCursorReader", "SetTooltipClock()"
    std::string member;    // "addPerson"
    std::string location;  // "src/panels/ViewportToolbar.h:58"
    bool setByProgram = false;  // an assignment to it in the sources, other than its declaration
};

// Reads every header and source file under `sourceRoot` (the program's src folder). A hook
// counts as set by the program when some file assigns it through a member access
// ("x.name =", "x->name =", ".name =" in a designated initialiser) or, inside the folder of its
// declaration, by its bare name (its own class's code or constructor list); a namespace-scope
// hook by its bare name anywhere; a setter when something besides its declaration and its
// definition calls it.
std::vector<DeclaredHook> ReadDeclaredHooks(const std::filesystem::path& sourceRoot);
