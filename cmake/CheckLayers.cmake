# Reads every #include "..." under a source tree and fails when a lower floor
# includes a higher one:
#
#   core  <  zip, view  <  packet  <  encode, spell, folder, sound, reply, search, editor,
#            options
#         <  <folder>/ui of each  <  shell/ui, tool
#
# core/ui sits above core only: it may include core and itself, nothing else,
# and only ui folders (and the top) may include it.
#
#   cmake -DSOURCE_DIR=<project>/src -P cmake/CheckLayers.cmake
#
# A folder the floors do not know fails too: give it its floor below.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: give -DSOURCE_DIR=<the src folder>")
endif()

set(floor_core 0)
set(floor_zip 1)
set(floor_view 1)
set(floor_packet 2)
foreach(folder encode spell folder sound reply search editor options shell)
  set(floor_${folder} 3)
endforeach()
set(floor_core_ui 4)
set(floor_ui 5)
set(floor_top 6)

# The floor of a path inside the source tree ("packet/ui/x.h" -> 5) in
# `out`, or "" for a folder nobody placed.
function(floor_of path out)
  string(REGEX MATCH "^([^/]+)/(ui/)?" m "${path}")
  set(folder "${CMAKE_MATCH_1}")
  set(ui "${CMAKE_MATCH_2}")
  if(folder STREQUAL "tool" OR (folder STREQUAL "shell" AND ui))
    set(${out} ${floor_top} PARENT_SCOPE)
  elseif(folder STREQUAL "core" AND ui)
    set(${out} ${floor_core_ui} PARENT_SCOPE)
  elseif(NOT DEFINED floor_${folder})
    set(${out} "" PARENT_SCOPE)
  elseif(ui)
    set(${out} ${floor_ui} PARENT_SCOPE)
  else()
    set(${out} ${floor_${folder}} PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
file(GLOB top_folders RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")

set(faults "")
set(checked 0)
foreach(file IN LISTS files)
  floor_of("${file}" from)
  if(from STREQUAL "")
    list(APPEND faults "${file}: its folder has no floor (cmake/CheckLayers.cmake)")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    # "x.h" beside the file, or a generated file of the build: not a floor.
    string(REGEX MATCH "^[^/]+" first "${included}")
    if(NOT included MATCHES "/" OR NOT first IN_LIST top_folders)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    floor_of("${included}" to)
    if(to STREQUAL "")
      list(APPEND faults "${file}: includes \"${included}\", a folder with no floor")
    elseif(from EQUAL floor_core_ui AND NOT (to EQUAL floor_core OR to EQUAL floor_core_ui))
      list(APPEND faults "${file}: includes \"${included}\" (core/ui sits above core only)")
    elseif(to GREATER from)
      list(APPEND faults "${file}: includes \"${included}\" from a higher floor")
    endif()
  endforeach()
endforeach()

list(LENGTH faults count)
if(count GREATER 0)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${count} include(s) run against the floors:\n  ${text}")
endif()
message(STATUS "CheckLayers: ${checked} includes between folders, all down the floors")
