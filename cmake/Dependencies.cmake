# Every outside library comes from Debian's packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(RapidJSON REQUIRED)
find_package(glm REQUIRED)
find_package(Boost REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgcodecs imgproc calib3d structured_light features2d video videoio optflow aruco)
# libcrypto: password hashing (PBKDF2) and random salts. Eigen: least-squares rigid fits.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
# libcurl: the web-service client's requests and the escaping of every query value.
find_package(CURL REQUIRED)

# Header-only libraries get one interface target each so that users name them the same way.
add_library(vx_dep_rapidjson INTERFACE)
target_include_directories(vx_dep_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
# RapidJSON's std::string helpers (RAPIDJSON_HAS_STDSTRING) are on for every unit: see the
# top-level CMakeLists.txt.

add_library(vx_dep_opencv INTERFACE)
target_include_directories(vx_dep_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(vx_dep_opencv INTERFACE ${OpenCV_LIBS})

add_library(vx_dep_eigen INTERFACE)
target_link_libraries(vx_dep_eigen INTERFACE Eigen3::Eigen)

add_library(vx_dep_boost INTERFACE)
target_include_directories(vx_dep_boost SYSTEM INTERFACE ${Boost_INCLUDE_DIRS})

pkg_check_modules(GLFW3 IMPORTED_TARGET glfw3)
# The keyboard as the X server holds it, for the keys held at launch.
pkg_check_modules(X11 IMPORTED_TARGET x11)
# XTest: input put into the X server as a user would make it (the QA replay).
pkg_check_modules(XTST IMPORTED_TARGET xtst)
# RandR: where each display lies on the desktop and the EDID it reported (EDID work).
pkg_check_modules(XRANDR IMPORTED_TARGET xrandr)
pkg_check_modules(EPOXY IMPORTED_TARGET epoxy)
pkg_check_modules(EGL IMPORTED_TARGET egl)
pkg_check_modules(IMGUI IMPORTED_TARGET imgui)
# Dear ImGui's vector operators (imgui_internal.h) are on for every unit that sees its headers.
# Defined file by file, they would be missing from a file compiled in one batch after another
# user of imgui_internal.h (VX_UNITY_BUILD).
if(TARGET PkgConfig::IMGUI)
  set_property(TARGET PkgConfig::IMGUI APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS IMGUI_DEFINE_MATH_OPERATORS)
endif()
# Model files of 3D assets and props.
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
# muParser: expressions typed into numeric fields and the expression node, and the frame rates
# that ffprobe reports.
pkg_check_modules(MUPARSER REQUIRED IMPORTED_TARGET muparser)
# liblo: OSC messages encoded and decoded by the tests of the cue and transport addresses.
pkg_check_modules(LIBLO REQUIRED IMPORTED_TARGET liblo)
# FFmpeg's libraries: demuxing, decoding and the filter graphs that convert sound and pictures.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavfilter libavutil)
# RtMidi: the MIDI ports of the MIDI devices (ALSA sequencer).
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
# fontconfig and FreeType: installed font families found by name, text lines rasterised.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# Debian's static Dear ImGui holds its FreeType rasteriser, so FreeType follows it on every link
# line that takes ImGui, whichever library of ours pulled ImGui in.
if(TARGET PkgConfig::IMGUI)
  set_property(TARGET PkgConfig::IMGUI APPEND PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::FREETYPE)
endif()
# PortAudio: the sound card behind the process audio context's output.
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
# Samba's client library: the cluster's transfers into other computers' network shares.
pkg_check_modules(SMBCLIENT REQUIRED IMPORTED_TARGET smbclient)
# linear timecode from audio inputs
pkg_check_modules(LTC REQUIRED IMPORTED_TARGET ltc)
# Snappy has no pkg-config file on Debian; HAP sections and chunks are Snappy blocks.
find_library(SNAPPY_LIBRARY snappy REQUIRED)
find_path(SNAPPY_INCLUDE_DIR snappy.h REQUIRED)
add_library(vx_dep_snappy INTERFACE)
target_link_libraries(vx_dep_snappy INTERFACE ${SNAPPY_LIBRARY})
target_include_directories(vx_dep_snappy SYSTEM INTERFACE ${SNAPPY_INCLUDE_DIR})
# NotchLC packets carry their payload as an LZ4 block or LZF data; LZF has no pkg-config file.
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
find_library(LZF_LIBRARY lzf REQUIRED)
find_path(LZF_INCLUDE_DIR lzf.h PATH_SUFFIXES liblzf REQUIRED)
add_library(vx_dep_lzf INTERFACE)
target_link_libraries(vx_dep_lzf INTERFACE ${LZF_LIBRARY})
target_include_directories(vx_dep_lzf SYSTEM INTERFACE ${LZF_INCLUDE_DIR})

find_package(GTest)
find_package(benchmark)
