# The Qt parts: window logic (no widgets), widgets, program.
add_library(benchcore STATIC
  src/dvrsdk.h
  src/transports.h src/transports.cpp
  src/formtest.h src/formtest.cpp
)
target_include_directories(benchcore PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(benchcore PUBLIC benchagent monui monkit Qt6::Core Qt6::Network Qt6::Sql ${CMAKE_DL_LIBS})
