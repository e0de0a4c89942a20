# The spell tests use the dictionaries the build makes, and hunspell as referee.
add_dependencies(${exe} spell_dictionaries)
target_compile_definitions(${exe} PRIVATE TAZLON_SPELL_DICT_DIR="${TAZLON_SPELL_DICT_DIR}")
