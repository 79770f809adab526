# The main menu's tool launcher. Qt Core only. Included from
# monconsole/CMakeLists.txt.
add_library(monconsole_launcher STATIC
  ${CMAKE_CURRENT_LIST_DIR}/launcher.h ${CMAKE_CURRENT_LIST_DIR}/launcher.cpp)
target_include_directories(monconsole_launcher PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(monconsole_launcher PUBLIC Qt6::Core PRIVATE monui_core monkit)
