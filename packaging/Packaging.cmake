# Installation and the Debian package.
#   cmake --install build --prefix /usr      the program with its menu entry and icons
#   (cd build && cpack)                      build/suvelar_<version>_<arch>.deb
include(GNUInstallDirs)

# The same modes whatever the umask of the build: 755 folders, control files as dpkg makes them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The menu entry and the software-centre description share one identifier; the icon goes by
# the program's name, as the menu entry asks for it.
set(SUVELAR_APP_ID org.example.suvelar)

install(TARGETS suvelar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The teacher's journal, with its own menu entry, software-centre description and icon.
install(TARGETS suvelar-journal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped as Debian strips programs (dh_strip): the symbols, and the compiler's notes.
install(CODE "
  foreach(program suvelar suvelar-journal)
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${SUVELAR_APP_ID}.journal.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${SUVELAR_APP_ID}.journal.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/JOURNALICON.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME suvelar-journal.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/JOURNALICON_128.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps RENAME suvelar-journal.png)
# The quiz's menu entry, software-centre description and icon.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${SUVELAR_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${SUVELAR_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/MAINICON.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME suvelar.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/MAINICON_128.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps RENAME suvelar.png)

# Debian wants the manual pages and the changelog compressed; gzip -n leaves out the name and
# time, so that the same sources give the same package.
function(install_gzipped source destination)
  file(RELATIVE_PATH relative ${CMAKE_CURRENT_FUNCTION_LIST_DIR} ${source})
  set(copy ${PROJECT_BINARY_DIR}/packaging/${relative})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER ${relative} target)
  add_custom_target(gzip_${target} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

# Every manual page: packaging/man/<name>.1 in English, packaging/man/ru/<name>.1 in Russian.
file(GLOB SUVELAR_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/man/*.1)
foreach(page ${SUVELAR_MAN_PAGES})
  install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
file(GLOB SUVELAR_MAN_PAGES_RU CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/man/ru/*.1)
foreach(page ${SUVELAR_MAN_PAGES_RU})
  install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/ru/man1)
endforeach()

set(SUVELAR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/suvelar)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${SUVELAR_DOC_DIR})
install_gzipped(${CMAKE_CURRENT_LIST_DIR}/changelog ${SUVELAR_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME suvelar)
set(CPACK_PACKAGE_VENDOR "Suvelar")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "computer science quiz for school pupils")
set(CPACK_PACKAGE_DESCRIPTION [[A desktop quiz with a Russian interface: 18 multiple-choice questions
in computer science for pupils of the 10th and 11th forms. The pupil
registers, answers the questions, sees their answers beside the correct
ones with a percentage and can save the results to a text file.
.
The teacher's journal, suvelar-journal, reads a class's results files and
shows every pupil's score and mark, their attempts, who is missing from the
class list, which option each question drew, late files and files edited
before saving; it exports the table as CSV, the chart as PNG, a workbook as
XLSX and prints or saves a report as PDF.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Suvelar developers <suvelar@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are laid out for a face of the old sans-serif's widths: Liberation Sans, with
# DejaVu Sans as the fallback. Qt's own translations give its file dialog the desktop's
# language. No library link shows either, so they are named by hand.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core, qt6-translations-l10n")
# In a Wayland session the quiz runs through XWayland; where a session has no X server, Qt's
# Wayland plugin is the only way it starts at all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
