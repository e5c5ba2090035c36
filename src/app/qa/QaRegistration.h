// The QA harness's one registration file: the process-wide recorder and test runner, the FILE
// menu's QA group, the Escape handling of recordings and replays, the recorder's cluster
// command, the runner's per-frame step and the QA windows.
#pragma once

class Registrar;

void RegisterQA(Registrar& registrar);
void UnregisterQA();
