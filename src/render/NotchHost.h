// Host of the loaded Notch blocks.
// Created once at start-up and kept to the end of the process.
#pragma once

class NotchHost
{
};
