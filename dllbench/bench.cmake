# The Qt parts: window logic (Qt Core, links; no widgets), widgets, program.
find_package(ODBC REQUIRED)
add_library(benchcore STATIC
  src/dvrsdk.h
  src/dvrlink.h src/dvrlink.cpp
  src/formtest.h src/formtest.cpp
  src/replyscan.h src/replyscan.cpp
  src/headlessrun.h src/headlessrun.cpp
  src/channelnames.h src/channelnames.cpp
  src/paramsheet.h src/paramsheet.cpp
  src/controltest.h src/controltest.cpp
)
target_include_directories(benchcore PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(benchcore
  PUBLIC benchagent monui_core monlink monexchange Qt6::Core
  PRIVATE monkit monworkbook Qt6::Sql ${CMAKE_DL_LIBS}
  PUBLIC ODBC::ODBC)

if(MON_WITH_WIDGETS)
  add_library(benchwidgets STATIC
    src/formtestwindow.h src/formtestwindow.cpp
    src/controltestwindow.h src/controltestwindow.cpp
    src/benchplots.h src/benchplots.cpp
  )
  target_link_libraries(benchwidgets PUBLIC benchcore monui_widgets monplot_widgets Qt6::Widgets)

  add_executable(dllbench src/main.cpp)
  target_link_libraries(dllbench PRIVATE benchwidgets monlink Qt6::Network)
endif()

if(TARGET devsim_core AND TARGET qelproto)
  mon_add_bench(NAME dllbench_timed_bench SOURCES bench/timed_bench.cpp LIBS benchcore devsim_core monlink_testing monui_testing)
  if(TARGET dllbench_timed_bench)
    target_compile_definitions(dllbench_timed_bench PRIVATE QELPROTO_PATH="$<TARGET_FILE:qelproto>")
    add_dependencies(dllbench_timed_bench qelproto)
  endif()
endif()
