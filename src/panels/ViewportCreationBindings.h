// Binds what the viewport's creation menus and popups read of the stage and the assets, and the
// new-object makers of the stage-object kinds the program has. Called by the panels'
// registration; the unbinding empties them again.
#pragma once

void BindViewportCreation();
void UnbindViewportCreation();
