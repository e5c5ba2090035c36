// The steps of the tool windows pass, in the order they are drawn each frame.
#include "ui/ToolWindowsPass.h"

namespace
{
// Tested in DrawStepWindow only, like E and S below: once a step's draw slot is bound, DrawStep
// calls that slot instead, and the owner has to keep these three rules itself.
constexpr int P = ToolStepRule_PrimaryOnly;
// Needs the step's escape slot bound as well; without it the key press does nothing. Hovering a
// child of the window counts as hovering the window.
constexpr int E = ToolStepRule_EscapeClears;
// Applied in DrawStep around the whole step, so it also reaches windows that a bound draw slot
// begins.
constexpr int L = ToolStepRule_LayerSpacing;
// Ranks below P: in the P | S row a machine that is not Primary gets the notice and no button.
constexpr int S = ToolStepRule_ScanButton;
// Handled before the slots are used, so a draw slot bound to such a step is never called.
constexpr int D = ToolStepRule_DemoWindow;
constexpr const char* kOkulNotice = "Okul is only enabled on Primary machine.";
constexpr const char* kPJLinkNotice = "PJLink only operates on the Primary machine.";
}  // namespace

// A row's place must match its number: the slots are found at number - 1, so step 28 has to be the
// 28th row, and a missing row would leave a zeroed one whose number 0 points before the first
// slot. Unused window entries must be -1, because 0 is a real registry window (step 4 begins it).
// Listing a window here also takes it out of the loop that draws windows without a step, and a
// window listed twice would be begun twice a frame. Rows holding only -1 draw nothing until their
// draw slot is bound, except the D row.
const ToolWindowStepRow kToolWindowSteps[kToolWindowStepCount] = {
    //  #  name                                   registry windows    rules    notice
    {1,  "Logs",                                  {7, -1, -1},        0,       nullptr},
    {2,  "Debugger",                              {9, -1, -1},        0,       nullptr},
    {3,  "Console",                               {8, -1, -1},        0,       nullptr},
    {4,  "Canvas maps",                           {0, -1, -1},        0,       nullptr},
    {5,  "Canvases",                              {44, -1, -1},       0,       nullptr},
    {6,  "node-layer editors",                    {-1, -1, -1},       L,       nullptr},
    {7,  "Okul progress popups",                  {-1, -1, -1},       0,       nullptr},
    {8,  "Okul 1.0",                              {15, -1, -1},       P,       kOkulNotice},
    {9,  "Okul 2.0 (Beta)",                       {26, -1, -1},       P,       kOkulNotice},
    {10, "Okul 2.0 progress popup",               {-1, -1, -1},       0,       nullptr},
    {11, "lens calibration",                      {33, -1, -1},       0,       nullptr},
    {12, "Output maps",                           {1, -1, -1},        0,       nullptr},
    {13, "keyboard notice of Secondary machines", {-1, -1, -1},       0,       nullptr},
    {14, "Preferences",                           {10, -1, -1},       0,       nullptr},
    {15, "Performance",                           {13, -1, -1},       0,       nullptr},
    {16, "Project settings",                      {11, -1, -1},       0,       nullptr},
    {17, "GDTF export overview",                  {43, -1, -1},       0,       nullptr},
    {18, "editor windows of stage objects",       {-1, -1, -1},       0,       nullptr},
    {19, "Devices",                               {2, -1, -1},        0,       nullptr},
    {20, "Unreal Engine link",                    {16, -1, -1},       0,       nullptr},
    {21, "Send feedback",                         {17, -1, -1},       0,       nullptr},
    {22, "latency measurement",                   {31, -1, -1},       0,       nullptr},
    {23, "DMX window",                            {-1, -1, -1},       0,       nullptr},
    {24, "DMX in",                                {6, -1, -1},        E,       nullptr},
    {25, "DMX out",                               {5, -1, -1},        E,       nullptr},
    {26, "Control by DMX",                        {32, -1, -1},       0,       nullptr},
    {27, "Layer connections",                     {34, -1, -1},       0,       nullptr},
    {28, "PJLink",                                {38, -1, -1},       P | S,   kPJLinkNotice},
    {29, "OSC bindings and OSC control",          {27, 36, -1},       0,       nullptr},
    {30, "MIDI bindings",                         {37, -1, -1},       0,       nullptr},
    {31, "cluster windows",                       {28, 39, 41},       0,       nullptr},
    {32, "Projection study",                      {29, -1, -1},       0,       nullptr},
    {33, "Autoblend",                             {14, -1, -1},       0,       nullptr},
    {34, "help and shortcuts",                    {25, -1, -1},       0,       nullptr},
    {35, "QA windows",                            {-1, -1, -1},       0,       nullptr},
    {36, "undo debug window",                     {-1, -1, -1},       0,       nullptr},
    {37, "Dear ImGui demo window",                {-1, -1, -1},       D,       nullptr},
};
