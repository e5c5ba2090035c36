// The autoblend's registration: its controller and window, its per-frame step, the
// "Autoblend" section, its reset and removal steps, the global object's gamma change, the
// cluster's blend command and the links of its nodes and of the projectors.
#pragma once

class Registrar;
class VProjector;

#include "core/util/NodeTexture.h"

void RegisterAutoblend(Registrar& registrar);
void UnregisterAutoblend();

// What projectors ask of the blend: their mask (null without one) and the mute switch.
NodeTextureRef AutoblendMapOf(VProjector& projector);
bool AutoblendNodesMuted();
