# korrin_library(NAME [DEPS ...]): a static library of every .cpp in the calling folder.
# Sources are globbed so that a new class file needs no edit here.
function(korrin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# korrin_test(NAME DIR [DEPS ...]): one GoogleTest executable of every .cpp in DIR, registered with
# ctest test by test. Each test runs with a scratch registry and configuration folder of its own.
function(korrin_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} korrin_testsupport GTest::gmock GTest::gtest)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300
    TEST_PREFIX "${name}."
  )
endfunction()
