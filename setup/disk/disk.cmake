# The distribution disk: build/disk/ holds each file of the reader compressed
# under its disk name (the last letter of the name replaced by '_'; the
# compressed file records the letter), SENDME.TXT as it is, and setup itself.
# Each file is first put under the name it expands to, so that the compressor
# records the right last letter.
set(disk_dir ${PROJECT_BINARY_DIR}/disk)
set(stage_dir ${PROJECT_BINARY_DIR}/disk-stage)
set(disk_outputs "")

# disk_row(<disk name> <expanded name> <source> [DEPENDS ...])
function(disk_row disk_name expanded source)
  cmake_parse_arguments(ARG "STRIP" "" "DEPENDS" ${ARGN})
  set(staged ${stage_dir}/${expanded})
  if(ARG_STRIP)
    set(put ${CMAKE_STRIP} --strip-unneeded -o ${staged} ${source})
  else()
    set(put ${CMAKE_COMMAND} -E copy ${source} ${staged})
  endif()
  add_custom_command(
    OUTPUT ${disk_dir}/${disk_name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage_dir} ${disk_dir}
    COMMAND ${put}
    COMMAND tazlon-lz compress ${staged} ${disk_dir}/${disk_name}
    DEPENDS tazlon-lz ${source} ${ARG_DEPENDS}
    COMMENT "Disk: ${disk_name}"
    VERBATIM)
  set(disk_outputs ${disk_outputs} ${disk_dir}/${disk_name} PARENT_SCOPE)
endfunction()

disk_row(TAZLON.TA_ TAZLON.TAG ${PROJECT_SOURCE_DIR}/resources/setup/TAZLON.TAG)
# The display font row carries nothing on this system: the reader draws with
# the system's console faces.
disk_row(TAZLON.EX_ TAZLON.EXE $<TARGET_FILE:tazlon> STRIP DEPENDS tazlon)
# The help pages there are (a new one is seen at the next build).
file(GLOB help_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/help/tazlon*.html)
foreach(page IN LISTS help_pages)
  get_filename_component(base ${page} NAME_WE)
  if(base MATCHES "^tazlon[pef]?$")
    string(TOUPPER ${base} upper)
    disk_row(${upper}.HL_ ${upper}.HLP ${page})
  endif()
endforeach()
# A language whose dictionary is not on the disk is not offered by setup.
if(TARGET spell_dictionaries)
  foreach(dict "ENGL;american-english-large" "PORT;brazilian" "SPAN;spanish" "FRAN;french")
    list(GET dict 0 base)
    list(GET dict 1 list)
    if(EXISTS /usr/share/dict/${list})
      disk_row(${base}.IN_ ${base}.INI ${TAZLON_SPELL_DICT_DIR}/${base}.INI DEPENDS spell_dictionaries)
      disk_row(${base}.DC_ ${base}.DCT ${TAZLON_SPELL_DICT_DIR}/${base}.DCT DEPENDS spell_dictionaries)
    endif()
  endforeach()
endif()
disk_row(RAVIVO.PI_ RAVIVO.PIF ${PROJECT_SOURCE_DIR}/src/shell/ui/ravivo.pif)
disk_row(ZEDIZURO.PI_ ZEDIZURO.PIF ${PROJECT_SOURCE_DIR}/src/shell/ui/zedizuro.pif)

# Files that go on the disk as they are.
set(plain ${PROJECT_SOURCE_DIR}/resources/setup/SENDME.TXT)
if(EXISTS ${PROJECT_SOURCE_DIR}/resources/setup/setup.mid)
  list(APPEND plain ${PROJECT_SOURCE_DIR}/resources/setup/setup.mid)
endif()
foreach(file IN LISTS plain)
  get_filename_component(name ${file} NAME)
  add_custom_command(
    OUTPUT ${disk_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${disk_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${disk_dir}/${name}
    DEPENDS ${file}
    VERBATIM)
  list(APPEND disk_outputs ${disk_dir}/${name})
endforeach()
add_custom_command(
  OUTPUT ${disk_dir}/setup
  COMMAND ${CMAKE_COMMAND} -E make_directory ${disk_dir}
  COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${disk_dir}/setup $<TARGET_FILE:setup>
  DEPENDS setup
  COMMENT "Disk: setup"
  VERBATIM)
list(APPEND disk_outputs ${disk_dir}/setup)
# The menu-entry server goes beside setup, which starts it when none is running.
if(TARGET progman)
  add_custom_command(
    OUTPUT ${disk_dir}/progman
    COMMAND ${CMAKE_COMMAND} -E make_directory ${disk_dir}
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${disk_dir}/progman $<TARGET_FILE:progman>
    DEPENDS progman
    COMMENT "Disk: progman"
    VERBATIM)
  list(APPEND disk_outputs ${disk_dir}/progman)
endif()

add_custom_target(disk ALL DEPENDS ${disk_outputs})
