// The test runner's share of the QA registration: its per-frame step, its links to the
// project manager, the main window, the workspace, the viewport and the cluster, and the
// stage's textures its exports write.
#pragma once

class Registrar;

void BindQaRunner(Registrar& r);
void UnbindQaRunner();
