# quillet_add_test(<name> [DESKTOP] [SERIAL] [TIMEOUT <seconds>] [COST <n>] SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers its tests with CTest.
# The working directory is the test's build folder; fixtures are found
# through the QUILLET_FIXTURES compile definition. DESKTOP tests run a desktop
# session of their own (an X server, a window manager, the program, a client):
# each counts as two of ctest's parallel jobs, so that a run keeps as many
# sessions at once as the machine's cores hold. A SERIAL test runs alone. COST
# starts a long test early.
# Each test may take 120 seconds unless TIMEOUT gives more; 10 seconds before
# that its watchdog ends it with the stack of the wait it is in.
# Nothing is built without QUILLET_BUILD_TESTS (the benchmarks may still build
# the tests' support libraries).
function(quillet_add_test name)
  if(NOT QUILLET_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "DESKTOP;SERIAL" "TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(scheduling)
  if(ARG_DESKTOP)
    list(APPEND scheduling PROCESSORS 2)
  endif()
  if(ARG_SERIAL)
    list(APPEND scheduling RUN_SERIAL TRUE)
  endif()
  if(ARG_COST)
    list(APPEND scheduling COST ${ARG_COST})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock quillet_test_main)
  target_compile_definitions(${name} PRIVATE
    QUILLET_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # The test's watchdog (tests/support/test_main.cpp) names a test that runs
  # long, and shows where it waits, before ctest ends it without a word.
  math(EXPR watchdog "${ARG_TIMEOUT} - 10")
  include(GoogleTest)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT QUILLET_TEST_TIME_LIMIT=${watchdog}
                                  ${scheduling})
endfunction()

# quillet_add_area(<target> DIRS <subfolders...> LIBS <targets...>)
# One static library from every .cpp file in this folder and the given
# subfolders; sources are picked up as they are added.
function(quillet_add_area target)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir IN LISTS ARG_DIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${target} ${QUILLET_LIBRARY_TYPE} ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# quillet_area_test_support(<prefix> <out_var> LIBS <targets...>)
# The code in this folder's support/ that the area's test programs share,
# compiled once into the library quillet_test_<prefix> (or taken as it is
# when tests/support already defines that library for other areas too). Sets
# <out_var> to the library, or to nothing when the folder holds no sources.
function(quillet_area_test_support prefix out_var)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(lib quillet_test_${prefix})
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  if(NOT helpers)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET ${lib})
    add_library(${lib} STATIC ${helpers})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${lib} PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_compile_definitions(${lib} PRIVATE
      QUILLET_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  endif()
  set(${out_var} ${lib} PARENT_SCOPE)
endfunction()

# quillet_add_area_tests(<prefix> DIRS <subfolders...> LIBS <targets...>)
# One test program per *_test.cpp file in this folder (and subfolders), named
# <prefix>_<file stem>, so that each can be built and run on its own.
function(quillet_add_area_tests prefix)
  if(NOT QUILLET_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(dir IN LISTS ARG_DIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${patterns})
  set(libs ${ARG_LIBS})
  quillet_area_test_support(${prefix} support_lib LIBS ${ARG_LIBS})
  if(support_lib)
    list(APPEND libs ${support_lib})
  endif()
  foreach(test IN LISTS tests)
    get_filename_component(stem ${test} NAME_WE)
    quillet_add_test(${prefix}_${stem} SOURCES ${test} LIBS ${libs})
    target_include_directories(${prefix}_${stem} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  endforeach()
endfunction()
