# The first target of a kind compiles the header; the later ones use its build, which needs the
# same compiler options (all libraries share theirs, as do all test programs).
function(vx_precompiled_headers name header donor_variable)
  if(NOT VX_PRECOMPILED_HEADERS)
    return()
  endif()
  get_property(donor GLOBAL PROPERTY ${donor_variable})
  if(donor)
    target_precompile_headers(${name} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${header})
    set_property(GLOBAL PROPERTY ${donor_variable} ${name})
  endif()
endfunction()

# Units compiled in batches (VX_UNITY_BUILD). A unit that cannot share a batch says so with
# SKIP_UNITY_BUILD_INCLUSION where its target is made.
function(vx_unity_build name)
  if(VX_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${VX_UNITY_BUILD_BATCH_SIZE})
    # A class of one unit with a member of that unit's anonymous namespace is fine alone; in a
    # batch GCC sees the unit as an included file and warns of it for every such member.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# One static library per folder of src/, named after it: its sources are all the files of the
# folder and its sub-folders, so that adding a file needs no edit here, and a file's folder names
# its library (a file that belongs to another library moves to that library's folder).
function(vx_subsystem_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE;ONLY" ${ARGN})
  if(ARG_EXCLUDE OR ARG_ONLY)
    message(FATAL_ERROR "${name}: a library takes its whole folder; move the files it should not build")
  endif()
  if(NOT name STREQUAL "vx_${folder}")
    message(FATAL_ERROR "${name} must be built from the folder named after it, not from ${folder}/")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    # A folder with no sources yet still gives a target so that users can link it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  vx_precompiled_headers(${name} LibraryHeaders.h vx_library_pch_donor)
  vx_unity_build(${name})
endfunction()

# One test program per tests/ folder. A test program runs four of its test suites, next to
# each other in its order, in one process (its start is paid once per four suites, not once per
# case); SUITE_PER_PROCESS gives each suite a process of its own (suites that leave something
# behind for the next), the suites named ALONE run each case in a process of its own,
# EACH_CASE does that for the whole program, and
# SHARDS suite=N splits a long suite over N processes, the suites named LONG (many seconds
# each) run in a process of their own started before the quick ones, the suites named DESKTOP
# hold three of CTest's slots, SLOTS suite=N holds N,
# and LOCKS suite=name keeps the suites of one name from running at the same time. The list is written
# when the program is linked, so CTest starts without asking every program for its cases.
function(vx_test_program name folder)
  cmake_parse_arguments(ARG "EACH_CASE;SUITE_PER_PROCESS" "" "DEPS;EXCLUDE;ALONE;SHARDS;LONG;DESKTOP;SLOTS;LOCKS" ${ARGN})
  if(ARG_EXCLUDE)
    message(FATAL_ERROR "${name}: a test program takes its whole folder; move the files it should not build")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vx_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE VX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  # Test bodies are mostly assertions: optimising them at all costs over a quarter of their
  # compile time for a few per cent of their run time. The libraries they test, and the test
  # support library, keep the build's own optimisation.
  target_compile_options(${name} PRIVATE -O0)
  vx_precompiled_headers(${name} TestHeaders.h vx_test_pch_donor)
  vx_unity_build(${name})

  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake")
  set(alone "${ARG_ALONE}")
  if(ARG_EACH_CASE)
    set(alone "*")
  endif()
  string(REPLACE ";" "," alone "${alone}")
  string(REPLACE ";" "," shards "${ARG_SHARDS}")
  string(REPLACE ";" "," long "${ARG_LONG}")
  string(REPLACE ";" "," desktop "${ARG_DESKTOP}")
  string(REPLACE ";" "," slots "${ARG_SLOTS}")
  string(REPLACE ";" "," locks "${ARG_LOCKS}")
  set(batch 4)
  if(ARG_SUITE_PER_PROCESS)
    set(batch 1)
  endif()
  # The list is written at link time: a change to the script that writes it links again.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${name}> -D PREFIX=${name}/
            -D OUTPUT=${list_file} -D ALONE=${alone} -D SHARDS=${shards} -D LONG=${long} -D DESKTOP=${desktop}
            -D SLOTS=${slots} -D LOCKS=${locks} -D BATCH=${batch}
            -P ${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n"
       "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
