# Run after a test program is linked: asks it for its test cases and writes the CTest file that
# registers one test per test suite (one process runs the whole suite), and one test per case for
# the suites that need a process of their own.
#   -D PROGRAM=<test program> -D PREFIX=<name prefix> -D OUTPUT=<file to write>
#   -D ALONE=<suite,suite or *> -D SHARDS=<suite=count,suite=count>
#   -D LONG=<suite,suite>: suites of many seconds each, run in a process of their own and
#   started after the program runs but before the quick suites: last, they would end the run
#   with the cores idle around them
#   -D DESKTOP=<suite,suite>: suites whose tests each hold three slots (a program on a virtual
#   screen of its own, driven by X input)
#   -D SLOTS=<suite=count,suite=count>: suites whose tests hold that many slots (several programs
#   at once, a solve beside the drawing); the renderer's threads stay as they are
#   -D LOCKS=<suite=name,suite=name>: suites that share something of the machine's (a fixed port,
#   a fixed shared-memory name) with the other suites of that name: never two of them at once
#   -D BATCH=<count>: the other suites run that many to a process, next to each other in the
#   program's order (a start of a test program costs a third of a second, most of it the
#   loader's, and most suites take less); the test is named after its suites, joined by "+"
execute_process(COMMAND "${CMAKE_COMMAND}" -E env VX_TEST=1 "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc})")
endif()

string(REPLACE "," ";" ALONE "${ALONE}")
string(REPLACE "," ";" SHARDS "${SHARDS}")
string(REPLACE "," ";" LONG "${LONG}")
string(REPLACE "," ";" DESKTOP "${DESKTOP}")
string(REPLACE "," ";" SLOTS "${SLOTS}")
string(REPLACE "," ";" LOCKS "${LOCKS}")
if(NOT BATCH)
  set(BATCH 1)
endif()
set(content "")
set(batch "")
set(listed "")
set(batch_env "")
# The suites gathered for one process, written as one test.
macro(flush_batch)
  if(batch)
    list(JOIN batch "+" batch_name)
    list(TRANSFORM batch APPEND ".*" OUTPUT_VARIABLE batch_filters)
    list(JOIN batch_filters ":" batch_filter)
    string(APPEND content "add_test([=[${PREFIX}${batch_name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${batch_filter}]=])\n")
    string(APPEND content "set_tests_properties([=[${PREFIX}${batch_name}]=] PROPERTIES ENVIRONMENT \"${batch_env}\" COST 1)\n")
    set(batch "")
  endif()
endmacro()
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(cases "")
macro(flush_suite)
  if(suite)
    list(FIND ALONE "${suite}" alone)
    if(ALONE STREQUAL "*")
      set(alone 0)
    endif()
    set(shards 1)
    foreach(entry IN LISTS SHARDS)
      if(entry MATCHES "^${suite}=([0-9]+)$")
        set(shards ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(wide FALSE)
    set(extra "")
    # A suite with nothing of its own (slots, locks, a desktop, a long run) may share a process.
    set(plain TRUE)
    # The software GL renderer starts a thread per core for every context: beside many other
    # tests those threads only wait on each other. A test renders on as many as it holds slots.
    set(threads 1)
    # A parameterised suite ("Nodes/LayerWindowRun") is named with or without its prefix.
    string(REGEX REPLACE "^.*/" "" base "${suite}")
    list(APPEND listed "${suite}")
    list(FIND LONG "${suite}" long)
    if(long GREATER -1)
      set(plain FALSE)
    endif()
    list(FIND DESKTOP "${suite}" desktop)
    list(FIND DESKTOP "${base}" desktopBase)
    # A desktop run also holds its virtual X server, the window compositing and the driver's
    # screenshots: three slots, so that a full machine still draws its frames in time for a
    # double-click.
    if(desktop GREATER -1 OR desktopBase GREATER -1)
      set(extra " PROCESSORS 3")
      set(threads 2)
      set(plain FALSE)
    endif()
    # (Nested ifs: a condition's parentheses are evaluated before its MATCHES.)
    foreach(entry IN LISTS SLOTS)
      if(entry MATCHES "^(.*)=([0-9]+)$")
        if(CMAKE_MATCH_1 STREQUAL suite OR CMAKE_MATCH_1 STREQUAL base)
          set(extra " PROCESSORS ${CMAKE_MATCH_2}")
          # Started first, while the slots are free: later the smaller tests would always fit
          # first and keep such a test waiting until the end of the run.
          set(wide TRUE)
          set(plain FALSE)
        endif()
      endif()
    endforeach()
    foreach(entry IN LISTS LOCKS)
      if(entry MATCHES "^(.*)=(.+)$")
        if(CMAKE_MATCH_1 STREQUAL suite OR CMAKE_MATCH_1 STREQUAL base)
          string(APPEND extra " RESOURCE_LOCK ${CMAKE_MATCH_2}")
          set(plain FALSE)
        endif()
      endif()
    endforeach()
    # Longest first: on a fresh build CTest has no times of its own and starts tests by cost,
    # so that the program runs (a desktop run the longest) do not trail behind the quick ones.
    set(cost 1)
    if(alone GREATER -1)
      set(cost 10)
    endif()
    if(long GREATER -1)
      set(cost 20)
    endif()
    if(desktop GREATER -1 OR desktopBase GREATER -1)
      set(cost 30)
    endif()
    if(wide)
      set(cost 100)
    endif()
    string(APPEND extra " COST ${cost}")
    set(env "VX_TEST=1;LP_NUM_THREADS=${threads}")
    if(alone GREATER -1)
      foreach(case IN LISTS cases)
        string(APPEND content "add_test([=[${PREFIX}${suite}.${case}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.${case}]=])\n")
        string(APPEND content "set_tests_properties([=[${PREFIX}${suite}.${case}]=] PROPERTIES ENVIRONMENT \"${env}\"${extra})\n")
      endforeach()
    elseif(shards GREATER 1)
      math(EXPR last "${shards} - 1")
      foreach(i RANGE ${last})
        set(test "${PREFIX}${suite}#${i}")
        string(APPEND content "add_test([=[${test}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n")
        string(APPEND content "set_tests_properties([=[${test}]=] PROPERTIES ENVIRONMENT \"${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}\")\n")
      endforeach()
    elseif(BATCH GREATER 1 AND plain)
      list(APPEND batch "${suite}")
      set(batch_env "${env}")
      list(LENGTH batch batched)
      if(batched GREATER_EQUAL BATCH)
        flush_batch()
      endif()
    else()
      string(APPEND content "add_test([=[${PREFIX}${suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n")
      string(APPEND content "set_tests_properties([=[${PREFIX}${suite}]=] PROPERTIES ENVIRONMENT \"${env}\"${extra})\n")
    endif()
  endif()
endmacro()

foreach(line IN LISTS lines)
  # A suite line ends with "." (a typed or value-parameterised one is followed by a comment);
  # case lines are indented.
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" stripped)
  if(stripped STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[^ ]")
    flush_suite()
    string(REGEX REPLACE "\\.$" "" suite "${stripped}")
    set(cases "")
  else()
    list(APPEND cases "${stripped}")
  endif()
endforeach()
flush_suite()
flush_batch()
# A long suite renamed or moved away would fall back among the quick ones unnoticed.
foreach(suite IN LISTS LONG)
  list(FIND listed "${suite}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} has no test suite ${suite}, named as a long one")
  endif()
endforeach()

file(WRITE "${OUTPUT}.new" "${content}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
