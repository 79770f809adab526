# Start by another program: command-line parsing and the messages to the
# launcher over a local socket. Qt Core and Network only. Included from
# monconsole/CMakeLists.txt.
if(MON_WITH_QT)
  add_library(monconsole_launch STATIC
    ${CMAKE_CURRENT_LIST_DIR}/launch.h ${CMAKE_CURRENT_LIST_DIR}/launch.cpp)
  target_include_directories(monconsole_launch PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(monconsole_launch PUBLIC monui_core Qt6::Core PRIVATE Qt6::Network)

endif()
