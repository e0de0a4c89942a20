# The server's engine, and the server program itself for the tests that talk to it.
target_link_libraries(${exe} PRIVATE tazlon_progman)
target_compile_definitions(${exe} PRIVATE TAZLON_PROGMAN="$<TARGET_FILE:progman>")
add_dependencies(${exe} progman)
