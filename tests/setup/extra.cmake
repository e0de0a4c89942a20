# The LZ tests link the SZDD engine and run the tazlon-lz tool.
if(TARGET tazlon_lz)
  target_link_libraries(${exe} PRIVATE tazlon_lz)
  add_dependencies(${exe} tazlon-lz)
  target_compile_definitions(${exe} PRIVATE TAZLON_LZ_TOOL="$<TARGET_FILE:tazlon-lz>")
endif()
