// The 22 functions of the ZED wrapper library ("libZEDCamera.so") as the program calls them.
// The library exchanges strings, vectors and OpenCV matrices with the program, so it is built
// with the program's compiler, runtime library and OpenCV; the names are exported unmangled.
// A wrapper module includes this header and defines every function with these types.
#pragma once

#include <string>
#include <vector>

namespace cv
{
class Mat;
}

namespace vxzed
{
using ZedCamera = void*;
using ZedParameters = void*;

using GetZEDCameraNamesAndSerialsFn = void (*)(std::vector<unsigned>& serials, std::vector<std::string>& names);
using LastZEDResolutionValueFn = int (*)();
using ZEDResolutionValueToStringFn = void (*)(std::string& out, int value);
using ZEDErrorValueToStringFn = void (*)(std::string& out, int error);
using CreateZEDFn = ZedCamera (*)();
using ReleaseZEDFn = void (*)(ZedCamera camera);
using CreateZEDParametersFn = ZedParameters (*)();
using ReleaseZEDParametersFn = void (*)(ZedParameters parameters);
using IsZEDInitializedFn = bool (*)(ZedCamera camera);
using InitZEDFn = int (*)(ZedCamera camera, ZedParameters parameters);
using CloseZEDFn = void (*)(ZedCamera camera);
using GetZEDCurrentImageMinMaxDepthRangeFn = int (*)(ZedCamera camera, int& minimum, int& maximum);
using SetZEDMinMaxDistanceFn = void (*)(ZedParameters parameters, float minimum, float maximum);
using SetZEDResolutionFn = void (*)(ZedParameters parameters, int value);
using SetZEDFrameRateFn = void (*)(ZedParameters parameters, int fps);
using GetZEDRealFPSFn = float (*)(ZedCamera camera);
using SelectZEDCameraFromSerialFn = void (*)(ZedParameters parameters, unsigned serial);
using GrabZEDDataFn = int (*)(ZedCamera camera, ZedParameters parameters);
using GetZEDRGBImageFn = int (*)(ZedCamera camera, ZedParameters parameters, cv::Mat& colour);
using GetZEDDepthImageFn = int (*)(ZedCamera camera, ZedParameters parameters, cv::Mat& auxiliary, cv::Mat& depth);
using GetZEDCameraModelNameFn = void (*)(std::string& out, ZedCamera camera);
using GetZEDCameraSerialFn = unsigned (*)(ZedCamera camera);
}  // namespace vxzed
