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

# korrin_test(NAME DIR [DIR ...] [DEPS ...] [ALONE pattern]): one GoogleTest executable of every
# .cpp in the folders, registered with ctest test by test. Each test runs with a scratch registry
# and configuration folder of its own. Tests matching the GoogleTest filter pattern of ALONE run
# with nothing else beside them: they measure how stations share the CPU and the write lock, which
# a machine busy with other tests would decide instead.
function(korrin_test name)
  cmake_parse_arguments(ARG "" "ALONE" "DEPS" ${ARGN})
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
  if(ARG_ALONE)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300
      TEST_PREFIX "${name}."
      TEST_FILTER "-${ARG_ALONE}"
    )
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
      TEST_PREFIX "${name}."
      TEST_FILTER "${ARG_ALONE}"
    )
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300
      TEST_PREFIX "${name}."
    )
  endif()
endfunction()
