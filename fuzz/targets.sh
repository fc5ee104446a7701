# Sourced by the fuzz scripts: all_targets prints the name of every fuzz
# target (one per fuzz/fuzz_*.c or .cpp source), one per line.
all_targets() {
  local source name
  for source in fuzz/fuzz_*.c fuzz/fuzz_*.cpp; do
    [ -e "$source" ] || continue
    name=$(basename "$source")
    echo "${name%%.*}"
  done
}
