// Which GPU the outside renderers' device runs on: the first adapter whose description names a
// discrete GPU maker, else the first adapter.
#pragma once

#include <string>
#include <vector>

// The description as compared: at most 512 bytes, ASCII upper-case letters lowered.
std::string AdapterMatchText(const std::string& description);
// True when the text contains "nvidia", "geforce", "quadro", "radeon", "firepro" or "amd".
bool IsPreferredAdapter(const std::string& description);
// Index into descriptions (in enumeration order) of the adapter to use; -1 when the list is
// empty (no adapter: the device cannot be made).
int ChooseAdapter(const std::vector<std::string>& descriptions);
