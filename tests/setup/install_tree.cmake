# cmake --install staged into a scratch directory and the tree checked
# (install_check.cmake): files in place, the desktop's validators, icons, and
# the installed tazlon-tool finding its dictionaries. It needs every program
# the install takes, so it runs on a whole build.
set(install_programs "")
foreach(program tazlon tazlon-tool tazlon-render monolog progman)
  if(TARGET ${program})
    list(APPEND install_programs ${program})
  endif()
endforeach()
string(REPLACE ";" "," install_programs "${install_programs}")
add_test(NAME setup.install_tree
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_tree -DPROGRAMS=${install_programs}
          -P ${CMAKE_CURRENT_LIST_DIR}/install_check.cmake)
set_tests_properties(setup.install_tree PROPERTIES LABELS setup)
