// The texture-share receivers' step of each frame: hold the main thread briefly so that Unreal
// Engine has published its frame, then, between the Unreal Engine 5 farms' frame begin and lock
// and their unlock, update every receiver. Main thread only.
#pragma once

void UpdateTextureShareReceivers();
