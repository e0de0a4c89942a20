# The marker test holds the reader's marker check against the view's.
target_link_libraries(${exe} PRIVATE tazlon_view)
