# Shared helpers for the project's targets.

# Warnings for our own code (not for third-party headers, which come in as system includes).
function(quorvis_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QUORVIS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# quorvis_library(name SOURCES ... [LIBS ...]): a static library of one source folder.
# Its folder's parent (src/) is on the include path, so headers are included as "folder/Header.h".
function(quorvis_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  quorvis_warnings(${name})
endfunction()

# quorvis_test(name SOURCES ... LIBS ... [LOCK] [TIMEOUT s]): a GoogleTest program registered with CTest,
# linked with the shared test helpers (tests/support; widget tests add quorvis_test_support_qt).
# LOCK marks a program that serves or discovers cameras: it runs in a private network namespace
# with only a loopback interface (when the process may create one), its tests share one resource
# lock for the GigE Vision port on 127.0.0.1 (for when it may not), and a GLib critical warning
# fails the running test.
function(quorvis_test name)
  cmake_parse_arguments(ARG "LOCK" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(ARG_LOCK)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/PrivateNetwork.cpp
         ${PROJECT_SOURCE_DIR}/tests/support/GlibCriticals.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorvis_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_LOCK)
    target_link_libraries(${name} PRIVATE PkgConfig::ARAVIS)
  endif()
  quorvis_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Widgets run on Qt's offscreen platform, with one desktop-sized screen.
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/offscreen.json"
      TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LOCK)
    list(APPEND props RESOURCE_LOCK gvcp_127_0_0_1)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# quorvis_bench(name SOURCES ... LIBS ...): a Google Benchmark program (not run by CTest).
function(quorvis_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  quorvis_warnings(${name})
endfunction()
