# Every fuzz target, once: its name, its source in fuzz/, a definition it is
# compiled with ("-" for none) and the kind of inputs it takes.
# fuzz/CMakeLists.txt builds the libFuzzer targets from this list and writes
# it out for fuzz/run.sh, which seeds each corpus by the kind;
# tests/reliability/ replays each body without libFuzzer on the inputs of its
# kind.
#
# Kinds: exports (drawing exports), prando_levels and toskaren_levels (level
# files, as each tool's cases hold them), arguments (command lines, whose
# words also serve as names for a dependency file's rule).
set(FUZZ_TARGETS
  "export_reader_fuzz export_reader_fuzz.cc - exports"
  "export_selection_fuzz export_reader_fuzz.cc EXPORT_SELECTION exports"
  "level_splice_fuzz level_splice_fuzz.cc - prando_levels"
  "toskaren_body_fuzz toskaren_body_fuzz.cc - toskaren_levels"
  "level_arguments_fuzz level_arguments_fuzz.cc - arguments"
  "dependency_names_fuzz dependency_names_fuzz.cc - arguments")

# The parts of one entry of FUZZ_TARGETS: FUZZ_NAME, FUZZ_SOURCE,
# FUZZ_DEFINITION (empty for none) and FUZZ_KIND, in the caller's scope.
macro(fuzz_target_parts entry)
  separate_arguments(fuzz_parts_ UNIX_COMMAND "${entry}")
  list(GET fuzz_parts_ 0 FUZZ_NAME)
  list(GET fuzz_parts_ 1 FUZZ_SOURCE)
  list(GET fuzz_parts_ 2 FUZZ_DEFINITION)
  list(GET fuzz_parts_ 3 FUZZ_KIND)
  if(FUZZ_DEFINITION STREQUAL "-")
    set(FUZZ_DEFINITION "")
  endif()
endmacro()
