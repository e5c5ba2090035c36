// The variable side of a node window's edits (dropped items, node groups, clipboard
// variables), installed into the window's hooks.
#pragma once

struct LayerWindowVariableHooks;

void InstallWindowVariableEdits(LayerWindowVariableHooks& hooks);
