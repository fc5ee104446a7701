#!/usr/bin/env bash
# Checks that the library's folders form layers: a source may include
# headers of its own folder and of folders below it, never above. Also
# checks that only platform/ includes operating-system headers.
#
#   scripts/check-layers.sh [ROOT]      ROOT defaults to the project root
#
# Prints every offending include and exits 1 when there is one.
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Lowest layer first. docs/ARCHITECTURE.md says what each one owns.
layers=(base platform smi address pdu codec security session tool)

# Headers of the operating system (POSIX and Linux); the C and C++ standard
# libraries are everyone's.
os_headers='^(sys/|netinet/|arpa/|linux/|net/)|^(unistd|fcntl|poll|netdb|ifaddrs|signal|pthread|dlfcn|termios|sched)\.h$'

rank_of() {
  local i
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

failures=0
for folder in "${layers[@]}"; do
  own=$(rank_of "$folder")
  [[ -d $root/$folder ]] || { echo "missing layer folder: $folder"; failures=1; continue; }
  while IFS=: read -r file line text; do
    if [[ $text =~ \#include[[:space:]]*\"([a-z]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      rank=$(rank_of "$target")
      if (( rank < 0 )); then
        echo "$file:$line: includes unknown folder $target/: $text"
        failures=1
      elif (( rank > own )); then
        echo "$file:$line: $folder/ includes $target/, a higher layer: $text"
        failures=1
      fi
    elif [[ $folder != platform && $text =~ \#include[[:space:]]*\<([^>]+)\> ]]; then
      if [[ ${BASH_REMATCH[1]} =~ $os_headers ]]; then
        echo "$file:$line: only platform/ may include <${BASH_REMATCH[1]}>"
        failures=1
      fi
    fi
  done < <(cd "$root" && grep -Hn '^[[:space:]]*#[[:space:]]*include' "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done

if (( failures )); then
  echo "check-layers: includes must go down: ${layers[*]}"
  exit 1
fi
echo "check-layers: ${#layers[@]} layers, every include goes down (${layers[*]})"
