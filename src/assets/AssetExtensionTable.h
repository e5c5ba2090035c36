// The file extensions of each asset kind, in the order in which they are tested.
#pragma once

#include "assets/AssetKinds.h"

struct AssetExtensionList
{
    AssetKind kind;
    const char* extensions;  // dot-separated, lower case
};

inline constexpr AssetExtensionList kAssetExtensionLists[] = {
    {AssetKind_Image, ".jpg.png.bmp.jpeg.tif.tiff.exr.tga"},
    {AssetKind_Video, ".mp4.mov"},
    {AssetKind_Audio, ".mp3.wav.ogg"},
    {AssetKind_Batch, ".fbx.dae.obj.ply"},
    {AssetKind_Notch, ".dfxdll"},
    {AssetKind_Unreal, ".exe.uproject"},
};

// Tested only after the folder test for packaged Unreal builds.
inline constexpr AssetExtensionList kAssetLateExtensionLists[] = {
    {AssetKind_Script, ".lua"},
    {AssetKind_Tox, ".tox"},
};

// Lists of other file kinds of the program.
inline constexpr const char* kJsonExtensions = ".json";
inline constexpr const char* kLayoutExtensions = ".lay";
inline constexpr const char* kCsvExtensions = ".csv";
