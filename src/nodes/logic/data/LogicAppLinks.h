// What the logic nodes on the project's content need of the application shell above them
// (project manager, launch options, performance figures). Each link has a harmless default
// when empty; the shell's registration binds the real ones.
#pragma once

struct LogicAppLinks
{
};

LogicAppLinks& GetLogicAppLinks();
