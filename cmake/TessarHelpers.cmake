# add_subdirectory for every direct child folder of ROOT that has a CMakeLists.txt,
# so a new subsystem folder joins the build without touching a shared file.
function(tessar_add_subdirs ROOT)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${ROOT} ${CMAKE_CURRENT_SOURCE_DIR}/${ROOT}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${ROOT}/${child}/CMakeLists.txt)
      add_subdirectory(${ROOT}/${child})
    endif()
  endforeach()
endfunction()

# tessar_library(NAME SOURCES ... DEPS ...): one library per folder; headers next to sources,
# included as <folder/sub/Header.h> from the repository root's engine/ or src/ parent.
function(tessar_library NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
endfunction()

# tessar_test(NAME SOURCES ... DEPS ...): one GoogleTest program; each test is its own ctest entry.
function(tessar_test NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${NAME} ${ARG_SOURCES})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} tessar_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TESSAR_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${ARG_PROPERTIES})
endfunction()

# tessar_bench(NAME SOURCES ... DEPS ...): one Google Benchmark program.
function(tessar_bench NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${NAME} ${ARG_SOURCES})
  target_link_libraries(${NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
