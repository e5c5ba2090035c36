// What the Preferences window reaches of the application shell: the shell's settings record,
// the project settings' pixel epsilon, the cache and template files, the machine's interfaces.
#pragma once

#include <functional>

struct StartupPreferences;

// `local` gives this machine's entry, null before it exists (the lists then select nothing).
void BindPreferencesWindowLinks(StartupPreferences& preferences);
void UnbindPreferencesWindowLinks();
