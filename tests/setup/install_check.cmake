# `cmake --install` as a packager runs it (DESTDIR staging, prefix /usr/local),
# and the staged tree checked: every file where the installed reader looks for
# it, the desktop's own validators on the launcher, metainfo and packet type,
# the icons in the hicolor theme, and the installed tazlon-tool opening the
# installed dictionaries from its own program directory.
#
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DPROGRAMS=a,b,c
#         -P tests/setup/install_check.cmake
#
# Everything is written under WORK_DIR (removed again when all is well).
# cmake --install also rewrites the build directory's install_manifest.txt: it
# is put back as it was.
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD_DIR WORK_DIR PROGRAMS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_check.cmake needs -D${var}=...")
  endif()
endforeach()
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")

set(app_id io.github.tazlon.Tazlon)
set(stage ${WORK_DIR}/stage)
set(prefix /usr/local)
set(root ${stage}${prefix})
set(program_dir ${root}/libexec/tazlon)
set(failures "")

macro(fail text)
  string(APPEND failures "\n  - ${text}")
endmacro()

# Runs a command; sets <out>_code, <out>_stdout and <out>_stderr.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  set(${out}_code "${code}" PARENT_SCOPE)
  set(${out}_stdout "${stdout}" PARENT_SCOPE)
  set(${out}_stderr "${stderr}" PARENT_SCOPE)
endfunction()

function(need_program name)
  find_program(found ${name} NO_CACHE)
  if(NOT found)
    message(FATAL_ERROR "${name} is missing (scripts/dev.sh deps installs it)")
  endif()
endfunction()
foreach(tool desktop-file-validate appstreamcli xmllint update-mime-database)
  need_program(${tool})
endforeach()

# --- The install ------------------------------------------------------------
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(manifest ${BUILD_DIR}/install_manifest.txt)
if(EXISTS ${manifest})
  file(READ ${manifest} manifest_before)
endif()
run(install ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD_DIR}
    --prefix ${prefix})
if(DEFINED manifest_before)
  file(WRITE ${manifest} "${manifest_before}")
else()
  file(REMOVE ${manifest})
endif()
if(NOT install_code EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${install_code}):\n${install_stdout}${install_stderr}")
endif()

# Nothing lands outside the prefix (an absolute DESTINATION, a path made
# without DESTDIR).
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
foreach(f IN LISTS staged)
  if(NOT f MATCHES "^usr/local/")
    fail("installed outside the prefix: /${f}")
  endif()
endforeach()

# --- The program directory --------------------------------------------------
# The reader finds its files in the directory of its executable: the programs,
# the dictionaries under the names of their "Spell" keys, the help pages in
# help/, the tagline file and the packer scripts.
set(executables ${PROGRAMS} zedizuro.pif ravivo.pif)
set(data TAZLON.TAG)
foreach(dict Engl Port Span Fran)
  list(APPEND data ${dict}.DCT ${dict}.IDX ${dict}.INI)
endforeach()
foreach(page tazlon tazlonp tazlone tazlonf)
  list(APPEND data help/${page}.html)
endforeach()
foreach(f IN LISTS executables data)
  if(NOT EXISTS ${program_dir}/${f} OR IS_DIRECTORY ${program_dir}/${f})
    fail("missing from the program directory: ${f}")
  endif()
endforeach()
foreach(f IN LISTS executables)
  if(EXISTS ${program_dir}/${f})
    run(mode stat -c %a ${program_dir}/${f})
    if(NOT mode_stdout MATCHES "^7[0-7][1357]")
      fail("not executable by all: ${f} (mode ${mode_stdout})")
    endif()
  endif()
endforeach()

# bin/tazlon and bin/tazlon-tool: relative links into the program directory,
# so that the staged tree works wherever it is unpacked.
foreach(command tazlon tazlon-tool)
  set(link ${root}/bin/${command})
  if(NOT IS_SYMLINK ${link})
    fail("bin/${command} is not a link")
    continue()
  endif()
  file(READ_SYMLINK ${link} target)
  if(IS_ABSOLUTE "${target}")
    fail("bin/${command} points at an absolute path: ${target}")
  endif()
  file(REAL_PATH ${link} resolved)
  file(REAL_PATH ${program_dir}/${command} expected)
  if(NOT resolved STREQUAL expected)
    fail("bin/${command} leads to ${resolved}, not ${expected}")
  endif()
endforeach()

# --- The installed tazlon-tool finds the installed dictionaries ---------------
# Started through its link with no program directory set, it takes the
# directory of its executable. The build tree's dictionaries (the tool's
# fallback) bear upper-case names, so only the installed ones answer to these.
# The shipped index must be taken as it is: a reader under /usr cannot rewrite it.
set(env ${CMAKE_COMMAND} -E env --unset=TAZLON_PROGRAM_DIR --unset=TAZLON_INI_DIR
    HOME=${WORK_DIR}/home XDG_CONFIG_HOME=${WORK_DIR}/home/config
    XDG_DATA_HOME=${WORK_DIR}/home/data XDG_RUNTIME_DIR=${WORK_DIR}/home/run)
file(MAKE_DIRECTORY ${WORK_DIR}/home/run)
foreach(case "Engl;word" "Port;casa" "Span;casa" "Fran;maison")
  list(GET case 0 dict)
  list(GET case 1 word)
  if(NOT EXISTS ${program_dir}/${dict}.IDX)
    continue()
  endif()
  file(SHA256 ${program_dir}/${dict}.IDX idx_before)
  run(spell ${env} ${root}/bin/tazlon-tool spell ${dict} ${word})
  file(SHA256 ${program_dir}/${dict}.IDX idx_after)
  if(NOT spell_code EQUAL 0)
    fail("installed tazlon-tool spell ${dict} ${word}: exit ${spell_code}\n${spell_stdout}${spell_stderr}")
  endif()
  if(NOT spell_stderr STREQUAL "" OR NOT idx_before STREQUAL idx_after)
    fail("installed ${dict}.IDX was not taken as it is: ${spell_stderr}")
  endif()
endforeach()
# A word the list lacks is told.
run(spell ${env} ${root}/bin/tazlon-tool spell Engl wrod)
if(NOT spell_code EQUAL 1 OR NOT spell_stdout MATCHES "^wrod:")
  fail("installed tazlon-tool spell Engl wrod: exit ${spell_code}\n${spell_stdout}${spell_stderr}")
endif()

# --- Desktop files ----------------------------------------------------------
set(share ${root}/share)
set(desktop ${share}/applications/${app_id}.desktop)
set(metainfo ${share}/metainfo/${app_id}.metainfo.xml)
set(mime ${share}/mime/packages/${app_id}.xml)
foreach(f ${desktop} ${metainfo} ${mime})
  if(NOT EXISTS ${f})
    fail("missing: ${f}")
  endif()
endforeach()

if(EXISTS ${desktop})
  run(check desktop-file-validate ${desktop})
  if(NOT check_code EQUAL 0 OR NOT "${check_stdout}${check_stderr}" STREQUAL "")
    fail("desktop-file-validate:\n${check_stdout}${check_stderr}")
  endif()
  # The launcher starts the command installed on the PATH, with the icon
  # installed under its name.
  file(STRINGS ${desktop} exec REGEX "^Exec=")
  file(STRINGS ${desktop} icon REGEX "^Icon=")
  if(NOT exec MATCHES "^Exec=tazlon( |$)")
    fail("the launcher does not start bin/tazlon: ${exec}")
  endif()
  if(NOT icon STREQUAL "Icon=${app_id}")
    fail("the launcher's icon is not ${app_id}: ${icon}")
  endif()
endif()

if(EXISTS ${metainfo})
  run(check appstreamcli validate --no-net --strict ${metainfo})
  if(NOT check_code EQUAL 0)
    fail("appstreamcli validate:\n${check_stdout}${check_stderr}")
  endif()
  # The tree as a whole: the metainfo's launchable found where it says.
  run(check appstreamcli validate-tree --no-net --strict ${root})
  if(NOT check_code EQUAL 0)
    fail("appstreamcli validate-tree:\n${check_stdout}${check_stderr}")
  endif()
endif()

if(EXISTS ${mime})
  run(check xmllint --noout ${mime})
  if(NOT check_code EQUAL 0)
    fail("xmllint ${mime}:\n${check_stdout}${check_stderr}")
  endif()
  # What a package's trigger makes of it (written into the staged tree only).
  run(check ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${share} update-mime-database -n ${share}/mime)
  if(NOT check_code EQUAL 0 OR NOT "${check_stderr}" STREQUAL "")
    fail("update-mime-database:\n${check_stdout}${check_stderr}")
  endif()
  if(EXISTS ${share}/mime/globs2)
    file(STRINGS ${share}/mime/globs2 globs REGEX ":application/x-qwk:")
  endif()
  if(NOT globs MATCHES "application/x-qwk:\\*\\.qwk")
    fail("update-mime-database made no *.qwk glob for application/x-qwk")
  endif()
endif()

# --- Icons ------------------------------------------------------------------
set(hicolor ${share}/icons/hicolor)
if(NOT EXISTS ${hicolor}/scalable/apps/${app_id}.svg)
  fail("missing: ${hicolor}/scalable/apps/${app_id}.svg")
endif()
foreach(size 16 24 32 48 64 128 256)
  set(png ${hicolor}/${size}x${size}/apps/${app_id}.png)
  if(NOT EXISTS ${png})
    fail("missing: ${png}")
    continue()
  endif()
  # The PNG signature, then the IHDR chunk's width and height (big-endian).
  file(READ ${png} head LIMIT 24 HEX)
  math(EXPR hex_size "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" hex_size "${hex_size}")
  string(LENGTH "${hex_size}" n)
  while(n LESS 8)
    string(PREPEND hex_size "0")
    math(EXPR n "${n} + 1")
  endwhile()
  if(NOT head MATCHES "^89504e470d0a1a0a0000000d49484452${hex_size}${hex_size}$")
    fail("${png} is not a ${size}x${size} PNG (${head})")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "The installed tree under ${stage}:${failures}")
endif()
# A failed run leaves the tree to look at; a passed one takes its room back.
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "cmake --install into ${stage}: every file in place and valid")
