// The Objects panel.
// Created once at start-up and kept to the end of the process.
#pragma once

class ObjectsWindow
{
};
