# What `cmake --install` puts where, for packagers.
#
# The reader looks for its own files (dictionaries, helper programs) in the
# directory of its executable, so the programs and those files share one
# program directory, and the commands on the PATH are links into it:
#
#   <libexecdir>/tazlon/              tazlon, tazlon-tool, tazlon-render,
#                                     monolog, progman, the dictionaries
#                                     (with their indexes made at build time)
#   <bindir>/tazlon, tazlon-tool      links into the program directory
#   <datadir>/applications/           io.github.tazlon.Tazlon.desktop
#   <datadir>/icons/hicolor/scalable/apps/io.github.tazlon.Tazlon.svg
#   <datadir>/mime/packages/          io.github.tazlon.Tazlon.xml (application/x-qwk)
#   <datadir>/metainfo/               io.github.tazlon.Tazlon.metainfo.xml
#   <libexecdir>/tazlon/help/         the help pages, taken before the reader's built-in copy
#
# That program directory is not the user's to write in: the reader then keeps
# its work, save, wave, MIDI and attachment directories under
# $XDG_DATA_HOME/tazlon. Packaging hooks (update-mime-database,
# update-desktop-database, gtk-update-icon-cache) are the package's to run.
include(GNUInstallDirs)

set(TAZLON_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tazlon)
set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
set(app_id io.github.tazlon.Tazlon)

foreach(program tazlon tazlon-tool tazlon-render monolog progman)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${TAZLON_PROGRAM_DIR})
  endif()
endforeach()

if(TARGET spell_dictionaries)
  foreach(base ENGL PORT SPAN FRAN)
    install(FILES ${TAZLON_SPELL_DICT_DIR}/${base}.DCT ${TAZLON_SPELL_DICT_DIR}/${base}.IDX
                  ${TAZLON_SPELL_DICT_DIR}/${base}.INI
            DESTINATION ${TAZLON_PROGRAM_DIR} OPTIONAL)
  endforeach()
endif()

# Relative links, so that the tree can be moved (DESTDIR, a package root).
foreach(program tazlon tazlon-tool)
  cmake_path(RELATIVE_PATH TAZLON_PROGRAM_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
             OUTPUT_VARIABLE link_dir)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"${link_dir}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/${program} -> ${link_dir}/${program}\")")
endforeach()

install(FILES ${desktop_dir}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/${app_id}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${desktop_dir}/${app_id}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${desktop_dir}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${TAZLON_PROGRAM_DIR}/help
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.png" PATTERN "*.svg")
