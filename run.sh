#!/usr/bin/env bash
# Sets up the machine, makes a release build and starts Tarnell.
#   ./run.sh [catalogue]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" release
exec "$here/build/release/bin/tarnell" "$@"
