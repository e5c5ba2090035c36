#include "cluster/VornetSyncConnection.h"

VornetSyncConnection::VornetSyncConnection() : VornetConnection("sync") {}
VornetSyncConnection::~VornetSyncConnection() = default;
void VornetSyncConnection::ReceiveLoop() {}
void VornetSyncConnection::ClearQueue() {}
