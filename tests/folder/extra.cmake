# The folder search is handed the text search's matcher.
target_link_libraries(${exe} PRIVATE tazlon_search)
