# korrin_library(NAME [DIRS dir ...] [DEPS ...]): a static library of every .cpp in the calling
# folder, or in each of DIRS (relative to the calling folder) when given: folders whose classes
# call each other both ways share one target. Sources are globbed so that a new class file needs
# no edit here.
function(korrin_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ".")
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${dir_sources})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# korrin_test(NAME DIR [DIR ...] [DEPS ...] [ALONE pattern] [EACH]): one GoogleTest executable of
# every .cpp in the folders, registered with ctest suite by suite: a suite's tests share a process,
# as when the program is run whole, so the program's start-up is paid once a suite rather than
# once a test. EACH registers it test by test instead, for programs whose every test starts real
# servers or a browser and runs long: there one test per process spreads them over the CPUs.
# Each process runs with a scratch registry and configuration folder of its own (TestMain.cpp).
# Tests matching the GoogleTest filter pattern of ALONE run one by one with nothing else beside
# them: they measure how stations share the CPU and the write lock, which a machine busy with
# other tests would decide instead.
function(korrin_test name)
  cmake_parse_arguments(ARG "EACH" "ALONE" "DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_UNPARSED_ARGUMENTS})
    file(GLOB dir_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korrin_testsupport GTest::gmock GTest::gtest)
  # Every test file parses GoogleTest, and a desktop test much of Qt Widgets: parsed once a
  # program, they cut its compile by a sixth.
  if(KORRIN_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>
      <functional> <algorithm> <map> <cstdint>)
    if("Qt6::Test" IN_LIST ARG_DEPS)
      target_precompile_headers(${name} PRIVATE <QApplication> <QTest> <QWidget> <QLineEdit> <QAbstractButton>
        <QComboBox> <QLabel> <QListWidget> <QTreeView> <QHeaderView> <QMenu> <QString>)
    endif()
  endif()
  if(ARG_EACH)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300
      TEST_PREFIX "${name}."
    )
    return()
  endif()
  # The suites' tests are listed after each build, as gtest_discover_tests lists them.
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      -D "EXECUTABLE=$<TARGET_FILE:${name}>"
      -D "PREFIX=${name}."
      -D "CTEST_FILE=${ctest_file}"
      -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
      -D "TIMEOUT=300"
      -D "EXCLUDE=${ARG_ALONE}"
      -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  if(ARG_ALONE)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
      TEST_PREFIX "${name}."
      TEST_FILTER "${ARG_ALONE}"
    )
  endif()
endfunction()
