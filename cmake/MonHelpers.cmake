# mon_add_gtest(NAME name SOURCES ... [LIBS ...] [LABELS ...] [QT] [WIDGETS])
# A GoogleTest executable registered with ctest. QT marks tests that need Qt
# Core (logic, links, models), WIDGETS those that need widgets; each is left
# out of builds without it. Every test without WIDGETS gets the label
# "nongui", so the sanitizer build runs it.
function(mon_add_gtest)
  cmake_parse_arguments(T "QT;WIDGETS" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if((T_QT OR T_WIDGETS) AND NOT MON_WITH_QT)
    return()
  endif()
  if(T_WIDGETS AND NOT MON_WITH_WIDGETS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(labels ${T_LABELS})
  if(NOT T_WIDGETS)
    list(APPEND labels nongui)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # Programs a test starts keep their settings and session logs in the
  # build tree, not in the user's own.
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MON_SOURCE_DIR=${CMAKE_SOURCE_DIR};MON_BINARY_DIR=${CMAKE_BINARY_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data")
endfunction()

# mon_add_fuzzer(NAME name SOURCES ... [LIBS ...] [SECONDS n] [SEEDS dir])
# Built only with MON_FUZZ (clang), where everything is compiled with
# coverage instrumentation, so the libraries a target links guide it too.
# Registered as a short bounded ctest run that starts from the seeds (by
# default corpus/<name> beside the calling CMakeLists.txt) and writes what it
# finds into the build tree, never into the seeds.
function(mon_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS;SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT MON_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  if(NOT F_SEEDS)
    set(F_SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set(found ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
  file(MAKE_DIRECTORY ${found})
  set(dirs ${found})
  if(EXISTS ${F_SEEDS})
    list(APPEND dirs ${F_SEEDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY MON_FUZZ_TARGETS "${F_NAME}|${F_SEEDS}")
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -print_final_stats=1
           ${dirs})
  # The fuzzer runtime puts libstdc++ ahead of the shared sanitizer runtime;
  # malloc is still the sanitizer's.
  set_tests_properties(${F_NAME} PROPERTIES LABELS "nongui;fuzz" TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0")
endfunction()

# mon_add_bench(NAME name SOURCES ... [LIBS ...])
function(mon_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT MON_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
