# What `cmake --install` puts where, and so what each package holds.
include(GNUInstallDirs)
if(WIN32)
  # One folder, as Windows programs come: teldir.exe beside its README and beside files that open
  # with a double-click, its licence as LICENSE.txt and its manual as HTML, since Windows has no
  # man.
  install(TARGETS teldir RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  if(TARGET manual_html)
    install(FILES ${PROJECT_BINARY_DIR}/teldir.html DESTINATION .)
  else()
    # teldir.exe and its tests build without mandoc; only the package would lack the manual.
    install(CODE "message(FATAL_ERROR \"mandoc not found: install the package mandoc and \"
                                      \"configure again, so that the package holds the manual, \"
                                      \"teldir.html\")")
  endif()
else()
  install(TARGETS teldir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  install(FILES ${PROJECT_BINARY_DIR}/teldir.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT documents)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT documents)
  # The statically linked teldir, in the place of the other in the Linux tarball only: cpack
  # installs it for the tarball (package_config.cmake), and `cmake --install` leaves it out.
  if(TARGET teldir_static)
    install(TARGETS teldir_static RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT static_program EXCLUDE_FROM_ALL)
  endif()
endif()
