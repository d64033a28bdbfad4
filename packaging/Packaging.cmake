# Installation and the Debian package.
#   cmake --install build --prefix /usr      the program with its menu entry and icons
#   (cd build && cpack)                      build/suvelar_<version>_<arch>.deb
include(GNUInstallDirs)

# The menu entry and the software-centre description share one identifier; the icon goes by
# the program's name, as the menu entry asks for it.
set(SUVELAR_APP_ID org.example.suvelar)

install(TARGETS suvelar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${SUVELAR_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${SUVELAR_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/MAINICON.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME suvelar.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/MAINICON_128.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps RENAME suvelar.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME suvelar)
set(CPACK_PACKAGE_VENDOR "Suvelar")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "computer science quiz for school pupils")
set(CPACK_PACKAGE_DESCRIPTION [[A desktop quiz with a Russian interface: 18 multiple-choice questions
in computer science for pupils of the 10th and 11th forms. The pupil
registers, answers the questions, sees their answers beside the correct
ones with a percentage and can save the results to a text file.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Suvelar developers <suvelar@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are laid out for a face of the old sans-serif's widths: Liberation Sans, with
# DejaVu Sans as the fallback. No library link shows that, so they are named by hand.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core")
include(CPack)
