// Zoom levels of the timeline and curve editors: seconds shown by 1,024 pixels, the major
// tick step in seconds and the minor divisions per step. From level 23 on the step is one
// frame and the divisions are the frames per second (a step of 0 marks those rows).
#pragma once

struct TimelineZoomRow
{
    float visible;
    float step;
    int subSteps;
};

// clang-format off
inline constexpr TimelineZoomRow kTimelineZoomTable[] = {
    //  visible   step  sub-steps       level
    {  18000.0f, 1800.0f,  2 },      //  0
    {  14400.0f, 1800.0f,  2 },      //  1
    {  10800.0f,  600.0f,  6 },      //  2
    {   7200.0f,  600.0f,  3 },      //  3
    {   5400.0f,  600.0f,  3 },      //  4
    {   3600.0f,   60.0f,  5 },      //  5
    {   2700.0f,   60.0f,  5 },      //  6
    {   1800.0f,   60.0f,  5 },      //  7
    {   1500.0f,   30.0f, 10 },      //  8
    {   1200.0f,   60.0f,  5 },      //  9
    {    900.0f,   60.0f,  5 },      // 10
    {    600.0f,   60.0f,  2 },      // 11
    {    300.0f,   60.0f,  1 },      // 12
    {    180.0f,    6.0f,  5 },      // 13
    {    120.0f,    6.0f,  5 },      // 14
    {     60.0f,    1.0f, 15 },      // 15
    {     30.0f,    1.0f,  5 },      // 16
    {     20.0f,    1.0f,  5 },      // 17
    {     10.0f,    0.5f,  4 },      // 18
    {      5.0f,    0.2f,  5 },      // 19
    {      4.0f,    0.2f,  5 },      // 20
    {      3.0f,    0.1f, 10 },      // 21
    {      2.0f,    0.1f, 10 },      // 22
    {      1.0f,    0.0f,  0 },      // 23  one frame, frames per second
    {      0.5f,    0.0f,  0 },      // 24  one frame, frames per second
};
// clang-format on

inline constexpr int kTimelineZoomLevelCount = 25;
inline constexpr int kTimelineFirstFrameLevel = 23;
