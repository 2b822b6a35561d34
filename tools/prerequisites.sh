#!/bin/sh
# Installs the Debian packages that a command of the project needs and that
# are missing: tools/prerequisites.sh run|test|ci (each includes the ones
# before it), from the list tools/prerequisites.txt.
#
# Quiet when nothing is missing. As root, names what it installs and installs
# it with apt-get; as another user, prints the one command that installs it
# and ends with status 1. On a system without dpkg it checks nothing.
set -eu

stage=${1:-}
case "$stage" in
run) wanted="run" ;;
test) wanted="run test" ;;
ci) wanted="run test ci" ;;
*)
  echo "usage: $0 run|test|ci" >&2
  exit 2
  ;;
esac

list="$(dirname "$0")/prerequisites.txt"
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "rfstage: no dpkg here, so the packages of $list are not checked" >&2
  exit 0
fi

missing=""
while read -r package needed_by _; do
  case "$package" in '' | '#'*) continue ;; esac
  case " $wanted " in *" $needed_by "*) ;; *) continue ;; esac
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $package"
done <"$list"
missing=${missing# }
[ -n "$missing" ] || exit 0

case "$stage" in
ci) command_name=".ci/run" ;;
*) command_name="make $stage" ;;
esac
if [ "$(id -u)" != 0 ]; then
  echo "rfstage: \`$command_name\` needs these Debian packages, which are not installed: $missing" >&2
  echo "Install them with" >&2
  echo "  sudo apt-get install $missing" >&2
  echo "and run \`$command_name\` again." >&2
  exit 1
fi
echo "rfstage: installing the Debian packages that \`$command_name\` needs: $missing" >&2
export DEBIAN_FRONTEND=noninteractive
# apt's own lines go to standard error too: standard output belongs to the
# command that follows (`make run` shows the console program there).
apt-get update -qq >&2
# shellcheck disable=SC2086 # one word per package
apt-get install -y -qq $missing >&2
