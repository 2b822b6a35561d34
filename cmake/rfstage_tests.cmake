# How a folder adds its tests: one GoogleTest program from its *_test.cpp
# files, one CTest test per case of a Python script, and a stand-in test
# that fails with a message when something the tests need is missing.

# The system Python runs the project's scripts, whose modules (scikit-rf,
# numpy) come from Debian's packages; another python3 on PATH may lack them.
find_program(RFSTAGE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT RFSTAGE_PYTHON)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(RFSTAGE_PYTHON ${Python3_EXECUTABLE})
  endif()
endif()

# rfstage_add_tests(TARGET [LIBRARIES lib...] [SOURCES file...] [EXCLUDE file...]
#                   [DEFINITIONS definition...] [LABELS label...])
#
# Builds the GoogleTest program TARGET, linked with LIBRARIES, from SOURCES
# (by default every *_test.cpp of the calling folder but those named in
# EXCLUDE) and registers each of its cases with CTest, labelled LABELS.
# Without sources it adds nothing.
function(rfstage_add_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;SOURCES;EXCLUDE;DEFINITIONS;LABELS")
  set(sources ${arg_SOURCES})
  if(NOT sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(excluded ${arg_EXCLUDE})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} GTest::gtest GTest::gtest_main)
  if(arg_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_LABELS)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${arg_LABELS}")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# rfstage_add_script_tests(PREFIX SCRIPT script CASES case... [ARGUMENTS argument...]
#                          [LABELS label...] [TIMEOUT seconds])
#
# One CTest test PREFIX.CASE for each case: the system Python runs
# SCRIPT ARGUMENTS... CASE (SCRIPT relative to the calling folder). Status 77
# means skipped: the script found a tool or module it needs missing.
function(rfstage_add_script_tests prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SCRIPT;TIMEOUT" "CASES;ARGUMENTS;LABELS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  foreach(case ${arg_CASES})
    add_test(NAME ${prefix}.${case} COMMAND ${RFSTAGE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${arg_SCRIPT}
                                            ${arg_ARGUMENTS} ${case})
    set_tests_properties(${prefix}.${case} PROPERTIES TIMEOUT ${arg_TIMEOUT} SKIP_RETURN_CODE 77
                                                      LABELS "${arg_LABELS}")
  endforeach()
endfunction()

# rfstage_missing_test(NAME MESSAGE): a test that fails with MESSAGE, standing
# in for tests that cannot be built, so that the run fails and says why
# instead of passing with those tests left out.
function(rfstage_missing_test name message)
  message(WARNING "${message}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.cmake)
  file(WRITE ${script} "message(FATAL_ERROR [=[${message}]=])\n")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -P ${script})
endfunction()
