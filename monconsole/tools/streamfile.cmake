# The stream-file viewer's logic (Qt Core and the workbook layer), the
# program that writes the shipped structure workbook.
# Included from monconsole/CMakeLists.txt.
add_library(monconsole_streamfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/streamfile.h ${CMAKE_CURRENT_LIST_DIR}/streamfile.cpp)
target_include_directories(monconsole_streamfile PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(monconsole_streamfile PUBLIC monui_core Qt6::Core PRIVATE monworkbook monkit)

add_executable(streamlayouts ${CMAKE_CURRENT_LIST_DIR}/streamlayouts.cpp)
target_link_libraries(streamlayouts PRIVATE monworkbook)
set(stream_layouts ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Config/流文件结构.xlsx)
add_custom_command(OUTPUT ${stream_layouts}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Config
  COMMAND streamlayouts ${stream_layouts}
  DEPENDS streamlayouts
  COMMENT "Stream-file structure workbook")
add_custom_target(stream_layouts ALL DEPENDS ${stream_layouts})
