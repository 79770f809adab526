set(bench_defs ${agent_defs} FAKESDK_PATH="$<TARGET_FILE:fakehcnetsdk>")
mon_add_gtest(NAME bench_logic_test SOURCES logic_test.cpp LIBS benchcore monkit monlink_testing monui_testing Qt6::Test Qt6::Sql Qt6::Network QT)
target_compile_definitions(bench_logic_test PRIVATE ${bench_defs} RUNTIME_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(bench_logic_test fakeproto noexports fakehcnetsdk)
foreach(dep runtime_files qelproto hvproto)
  if(TARGET ${dep})
    add_dependencies(bench_logic_test ${dep})
  endif()
endforeach()

if(TARGET devsim_core AND TARGET qelproto)
  mon_add_gtest(NAME bench_devsim_test SOURCES devsim_test.cpp LIBS benchcore devsim_core monlink_testing monui_testing Qt6::Network QT)
  target_compile_definitions(bench_devsim_test PRIVATE ${bench_defs})
  add_dependencies(bench_devsim_test qelproto fakehcnetsdk)
  if(TARGET hvproto)
    add_dependencies(bench_devsim_test hvproto)
  endif()
endif()

if(TARGET devsim_core AND TARGET qelproto AND TARGET hvproto)
  mon_add_gtest(NAME bench_cycle_test SOURCES cycle_test.cpp LIBS benchcore devsim_core monkit monlink_testing monui_testing QT)
  target_compile_definitions(bench_cycle_test PRIVATE ${bench_defs})
  add_dependencies(bench_cycle_test qelproto hvproto)
endif()

# The headless run of the program against the devsim program.
if(TARGET dllbench AND TARGET devsim AND TARGET qelproto AND TARGET hvproto)
  mon_add_gtest(NAME bench_run_test SOURCES run_test.cpp LIBS Qt6::Core Qt6::Network QT)
  add_dependencies(bench_run_test dllbench devsim qelproto hvproto translations)
endif()

if(TARGET qelproto)
  mon_add_gtest(NAME bench_sheet_control_test SOURCES sheet_control_test.cpp LIBS benchcore monworkbook monlink_testing monui_testing Qt6::Sql QT)
  target_compile_definitions(bench_sheet_control_test PRIVATE ${bench_defs} RUNTIME_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  add_dependencies(bench_sheet_control_test qelproto fakeproto noexports)
  if(TARGET runtime_files)
    add_dependencies(bench_sheet_control_test runtime_files)
  endif()
endif()

if(NOT MON_WITH_WIDGETS)
  return()
endif()
# Qt Test smoke of the window, offscreen.
add_executable(bench_window_test window_test.cpp)
target_link_libraries(bench_window_test PRIVATE benchwidgets monlink_testing monui_testing Qt6::Test)
target_compile_definitions(bench_window_test PRIVATE ${bench_defs})
add_dependencies(bench_window_test fakeproto)
add_test(NAME bench_window_test COMMAND bench_window_test)
set_tests_properties(bench_window_test PROPERTIES TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MON_SOURCE_DIR=${CMAKE_SOURCE_DIR};MON_BINARY_DIR=${CMAKE_BINARY_DIR}")

# Draws the README pictures (run by hand under Xvfb; not a test).
if(TARGET devsim_core AND TARGET qelproto)
  add_executable(dllbench_screens screens.cpp)
  target_link_libraries(dllbench_screens PRIVATE benchwidgets devsim_core monlink monui_testing Qt6::Network Qt6::Sql)
  target_compile_definitions(dllbench_screens PRIVATE QELPROTO_PATH="$<TARGET_FILE:qelproto>")
endif()

# Every window and dialog of the bench in English.
mon_add_gtest(NAME bench_english_test SOURCES english_test.cpp LIBS benchwidgets monlink_testing monui_testing WIDGETS)
if(TARGET bench_english_test)
  target_compile_definitions(bench_english_test PRIVATE ${bench_defs})
  add_dependencies(bench_english_test fakeproto translations)
endif()

# The plots of the timed sends, offscreen.
mon_add_gtest(NAME bench_plots_test SOURCES benchplots_test.cpp
  LIBS benchwidgets monlink_testing monui_testing WIDGETS)
if(TARGET bench_plots_test)
  target_compile_definitions(bench_plots_test PRIVATE ${bench_defs})
  add_dependencies(bench_plots_test fakeproto)
endif()
