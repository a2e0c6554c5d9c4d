# make install: the two programs, the desktop entry with its icon, and the man pages, under
# CMAKE_INSTALL_PREFIX (DESTDIR honoured). The window's files go only with the window.
include(GNUInstallDirs)
if(TARGET zindrel-cli)
  install(TARGETS zindrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/dist/zindrel-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET zindrel)
  install(TARGETS zindrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/dist/zindrel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/zindrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/images/zindrel_icon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME zindrel.png)
endif()

# The install test: make install into a scratch DESTDIR and make uninstall again. It runs
# make in this build directory, so it runs alone; a sanitizer build is never installed.
if(NOT ZINDREL_SANITIZE AND NOT ZINDREL_FUZZ AND TARGET zindrel-cli)
  if(TARGET zindrel)
    set(ZINDREL_INSTALLS_WINDOW 1)
  else()
    set(ZINDREL_INSTALLS_WINDOW 0)
  endif()
  add_test(NAME InstallAndUninstall
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-install.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
                   ${ZINDREL_INSTALLS_WINDOW})
  set_tests_properties(InstallAndUninstall PROPERTIES RUN_SERIAL TRUE LABELS install)
endif()
