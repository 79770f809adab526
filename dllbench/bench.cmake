# The Qt parts: window logic (no widgets), widgets, program.
add_library(benchcore STATIC
  src/dvrsdk.h
  src/transports.h src/transports.cpp
  src/formtest.h src/formtest.cpp
)
target_include_directories(benchcore PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(benchcore PUBLIC benchagent monui monkit Qt6::Core Qt6::Network Qt6::Sql ${CMAKE_DL_LIBS})

target_sources(benchcore PRIVATE
  src/paramsheet.h src/paramsheet.cpp
  src/controltest.h src/controltest.cpp
)
find_package(ODBC REQUIRED)
target_link_libraries(benchcore PUBLIC monworkbook ODBC::ODBC)

add_library(benchwidgets STATIC
  src/formtestwindow.h src/formtestwindow.cpp
  src/controltestwindow.h src/controltestwindow.cpp
)
target_link_libraries(benchwidgets PUBLIC benchcore Qt6::Widgets)

add_executable(dllbench src/main.cpp)
target_link_libraries(dllbench PRIVATE benchwidgets)

if(TARGET devsim_core AND TARGET qelproto)
  mon_add_bench(NAME dllbench_timed_bench SOURCES bench/timed_bench.cpp LIBS benchcore devsim_core)
  if(TARGET dllbench_timed_bench)
    target_compile_definitions(dllbench_timed_bench PRIVATE QELPROTO_PATH="$<TARGET_FILE:qelproto>")
    add_dependencies(dllbench_timed_bench qelproto)
  endif()
endif()
