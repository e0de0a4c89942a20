# The marker test holds the reader's marker check against the view's.
target_link_libraries(${exe} PRIVATE tazlon_view)
# The speech server runs in the test, and tazlon-tool speaks to it.
target_compile_definitions(${exe} PRIVATE TAZLON_MONOLOG="$<TARGET_FILE:monolog>")
add_dependencies(${exe} monolog tazlon-tool)
