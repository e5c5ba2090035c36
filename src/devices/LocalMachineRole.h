// The local machine's cluster role as the senders see it: on a Backup they send nothing and
// drop what nodes hand them.
#pragma once

// True when this machine (the first machine entry) has the cluster role Backup.
bool LocalMachineIsBackup();
