// Recording of QA macros.
// Created once at start-up and kept to the end of the process.
#pragma once

class QARecorder
{
};
