# The console's communication types, help pages (with the window's picture
# when docs/ has it) and stream-file structure workbook, beside the program.
set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(help_out ${out}/Config/帮助)
set(console_files ${out}/Config/Debug.ini)
add_custom_command(
  OUTPUT ${out}/Config/Debug.ini
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/Config/Debug.ini ${out}/Config/Debug.ini
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Config/Debug.ini)
# The Chinese page and the English one beside it.
foreach(page index.html index_en.html)
  add_custom_command(
    OUTPUT ${help_out}/${page}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/help/${page} ${help_out}/${page}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/help/${page})
  list(APPEND console_files ${help_out}/${page})
endforeach()
# The English page shows the English picture once docs/ has one.
foreach(picture monconsole-main monconsole-main-en)
  set(source ${CMAKE_SOURCE_DIR}/docs/${picture}.png)
  if(NOT EXISTS ${source})
    set(source ${CMAKE_SOURCE_DIR}/docs/monconsole-main.png)
  endif()
  if(EXISTS ${source})
    add_custom_command(
      OUTPUT ${help_out}/${picture}.png
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${help_out}/${picture}.png
      DEPENDS ${source})
    list(APPEND console_files ${help_out}/${picture}.png)
  endif()
endforeach()
add_custom_target(console_help_files ALL DEPENDS ${console_files})
