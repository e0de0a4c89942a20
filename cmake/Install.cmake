# What `cmake --install` puts where, for packagers.
#
# The reader looks for its own files (dictionaries, helper programs) in the
# directory of its executable, so the programs and those files share one
# program directory, and the commands on the PATH are links into it:
#
#   <libexecdir>/tazlon/              tazlon, tazlon-tool, tazlon-render,
#                                     monolog, progman, the dictionaries
#                                     (with their indexes made at build time),
#                                     the tagline file TAZLON.TAG and the
#                                     packer scripts zedizuro.pif, ravivo.pif
#   <bindir>/tazlon, tazlon-tool      links into the program directory
#   <datadir>/applications/           io.github.tazlon.Tazlon.desktop
#   <datadir>/icons/hicolor/scalable/apps/io.github.tazlon.Tazlon.svg
#   <datadir>/icons/hicolor/<n>x<n>/apps/io.github.tazlon.Tazlon.png
#                                     16 to 256 pixels, drawn from the SVG at
#                                     build time by rsvg-convert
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

# The reader opens <key>.DCT for each key of the "Spell" section ("Engl" =
# "English", as setup writes it), spelt as the key is. The index keeps the time
# of its word list, which the install keeps too, so it is taken as it is.
if(TARGET spell_dictionaries)
  foreach(base ENGL PORT SPAN FRAN)
    string(SUBSTRING ${base} 0 1 first)
    string(SUBSTRING ${base} 1 -1 rest)
    string(TOLOWER ${rest} rest)
    foreach(ext DCT IDX INI)
      install(FILES ${TAZLON_SPELL_DICT_DIR}/${base}.${ext} DESTINATION ${TAZLON_PROGRAM_DIR}
              RENAME ${first}${rest}.${ext} OPTIONAL)
    endforeach()
  endforeach()
endif()

# The tagline file and the outside unpacker and packer, shipped beside the
# program (a user who may not write there gets copies of them on first use).
install(FILES ${PROJECT_SOURCE_DIR}/resources/setup/TAZLON.TAG DESTINATION ${TAZLON_PROGRAM_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/src/shell/ui/zedizuro.pif
                 ${PROJECT_SOURCE_DIR}/src/shell/ui/ravivo.pif DESTINATION ${TAZLON_PROGRAM_DIR})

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
# PNG icons in the sizes menus and docks ask for, drawn from the SVG.
find_program(TAZLON_RSVG_CONVERT rsvg-convert)
if(TAZLON_RSVG_CONVERT)
  set(icons "")
  foreach(size 16 24 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${app_id}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TAZLON_RSVG_CONVERT} --width=${size} --height=${size} --output=${png}
              ${desktop_dir}/${app_id}.svg
      DEPENDS ${desktop_dir}/${app_id}.svg
      COMMENT "Icon: ${size}x${size}"
      VERBATIM)
    list(APPEND icons ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(desktop_icons ALL DEPENDS ${icons})
else()
  message(WARNING "rsvg-convert is missing (scripts/dev.sh deps installs librsvg2-bin): "
                  "no PNG icons, only the scalable one")
endif()
install(FILES ${desktop_dir}/${app_id}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${desktop_dir}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${TAZLON_PROGRAM_DIR}/help
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.png" PATTERN "*.svg")
