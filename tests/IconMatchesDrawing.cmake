# Draws the icon afresh with make_icon into OUT and compares it with the files in RESOURCES.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${MAKE_ICON} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_icon failed: ${rc}")
endif()
foreach(name MAINICON.png MAINICON_128.png JOURNALICON.png JOURNALICON_128.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${RESOURCES}/${name}
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "resources/${name} is not what tools/make_icon.cpp draws; "
      "regenerate it (see tools/README.md)")
  endif()
endforeach()
