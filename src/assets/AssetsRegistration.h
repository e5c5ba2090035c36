// Start-up wiring of the assets library: lets core's containers test for VAsset and registers
// how asset, proxy-file, version and asset-collection objects are rebuilt and removed by undo
// records. Call once at start-up, before any project is read.
#pragma once

void RegisterAssetClasses();
void UnregisterAssetClasses();
