#!/usr/bin/env bash
# Sets up the machine, makes a release build and starts Tarnell.
#   ./run.sh [catalogue]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" release
exe="$here/build/release/bin/tarnell"
if [[ ! -x "$exe" ]]; then
  echo "Tarnell is built; its main window does not exist yet, so there is nothing to start." >&2
  exit 0
fi
exec "$exe" "$@"
