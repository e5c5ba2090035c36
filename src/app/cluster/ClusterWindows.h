// The cluster's two overview windows: "Vornet workload" (where outputs, canvases, stage
// objects and layers run, the mode editable in place) and "Project transfer" (sends the
// project to the other machines and shows the transfer log). Main thread.
#pragma once

#include <vector>

class Registrar;
class ViewportActor;
class VornetController;

// The two windows' bodies at their registry rows, and their removal.
void RegisterClusterWindows(Registrar& r);
void UnregisterClusterWindows();

// The window registry rows of the two windows.
constexpr int kWorkloadWindowRow = 39;
constexpr int kProjectTransferWindowRow = 41;
// The registry row of "Vornet management", which both offer to open while the cluster is off.
constexpr int kVornetManagementWindowRow = 28;

void DrawWorkloadWindow(VornetController* controller);
void DrawProjectTransferWindow(VornetController* controller);

// The rows of the workload window's "Canvases" and "Viewport objects": the canvases, and the
// other stage objects that run on assigned machines, in the stage's order.
std::vector<ViewportActor*> WorkloadCanvases();
std::vector<ViewportActor*> WorkloadViewportObjects();

// Column counts of the workload tables by the available width and the DPI scale: the plain
// tables (outputs, canvases, layers) and the viewport objects' table.
int WorkloadPlainColumns(float width, float scale);
int WorkloadViewportColumns(float width, float scale);
