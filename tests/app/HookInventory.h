// Every hook the program's sources declare, read from the headers, and whether code that the
// program's start-up runs binds that very hook to a function.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct DeclaredHook
{
    std::string name;      // "ViewportToolbarHooks.addPerson", "DesktopCursorReader", "SetTooltipClock()"
    std::string member;    // "addPerson"
    std::string location;  // "src/panels/ViewportToolbar.h:58"
    bool setByProgram = false;
    // Where it is bound, when it is; else what came close: a namesake of another record, a
    // binding to nullptr, a binding in code the start-up never reaches.
    std::string evidence;
};

// Reads every header and source file under `sourceRoot` (the program's src folder). A hook is
// one of:
//  - a std::function member of a class or record declared in a header ("Record.member"),
//  - a std::function variable at namespace scope declared in a header ("Name"),
//  - a function at namespace scope that returns a std::function by reference ("Name()"),
//  - a Set.../Install... function at namespace scope that takes one ("Name()"), or such a
//    method of a class ("Class.Name()").
// It counts as set by the program when code the start-up reaches (from main() and the
// namespace-scope initialisers, through every name that code mentions) binds it to something
// other than nullptr: an assignment whose left side is that member of that record (the type of
// the object accessed is followed through locals, members, calls and their return types), the
// record's own member-initialiser list or initialiser, an assignment to the variable or through
// the accessor, or a call of the setter on that class whose function arguments are not null.
std::vector<DeclaredHook> ReadDeclaredHooks(const std::filesystem::path& sourceRoot);
