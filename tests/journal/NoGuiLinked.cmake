# Fails when the program loads a window library: the journal's engine and its tests need Qt
# Core alone. Run as cmake -DPROGRAM=... -P NoGuiLinked.cmake.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
if(NOT libraries MATCHES "libQt6Core")
  message(FATAL_ERROR "ldd ${PROGRAM} lists no Qt Core: not the program meant\n${libraries}")
endif()
string(REGEX MATCHALL "lib(Qt6(Gui|Widgets|PrintSupport|OpenGL)|xlsxwriter|jpeg)[^ ]*" found
       "${libraries}")
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${PROGRAM} loads ${found}")
endif()
