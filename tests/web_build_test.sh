#!/usr/bin/env bash
# The build of a clean tree, without web/dist, makes the web interface from web/src and
# embeds that page; a page that does not build fails the build with the reason, and nothing
# is embedded in its place.
#
#   tests/web_build_test.sh <source tree>
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree"

# The tree's files as they are now, with their times (so the installed packages, linked in,
# stay newer than the lock file and are not installed again), without any build output.
(cd "$src" && git ls-files -z --cached --others --exclude-standard -- . ':!:web/dist' ':!:build') |
  (cd "$src" && xargs -0 -r sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh) |
  (cd "$src" && xargs -0 -r cp -p --parents -t "$tree")
cp -al "$src/web/node_modules" "$tree/web/"
[ ! -e "$tree/web/dist" ] || { echo "web_build_test: the copy has a web/dist" >&2; exit 1; }
# The interface's own sources are built by every build of the tree; this test is about the
# build's wiring (packages, Vite, the embedding, failures), so the copy gets a one-module
# page under the interface's own page, configuration and packages: a minute less of Vite.
rm -rf "$tree/web/src"
mkdir -p "$tree/web/src"
printf '%s\n' "const root = document.getElementById('root');" "if (root) root.textContent = 'Tamsel';" >"$tree/web/src/main.tsx"

fail() { echo "web_build_test: $*" >&2; exit 1; }

cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMSEL_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the configure of a clean tree failed"; }
ninja -C "$tree/build" tamsel_web_assets >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the clean tree's page did not build"; }
grep -qx '/index.html' "$tree/build/generated/assets/assets.txt" || fail "no /index.html embedded"
grep -q '^/assets/.*\.js$' "$tree/build/generated/assets/assets.txt" || fail "no script of the page embedded"
grep -q '<div id="root">' "$tree/web/dist/index.html" || fail "web/dist/index.html is not the interface's page"
grep -q 'type="module" crossorigin src="/assets/' "$tree/web/dist/index.html" || fail "web/dist/index.html loads no built script"

# A page that does not compile: the build stops with the web build's reason and leaves the
# embedded files as they were.
rm -rf "$tree/web/dist"
echo 'export const broken = ;' >>"$tree/web/src/main.tsx"
rm -f "$tree/build/generated/assets/assets.txt"
if ninja -C "$tree/build" tamsel_web_assets >"$work/broken.log" 2>&1; then
  fail "a page that does not compile was embedded"
fi
grep -q 'web build: ' "$work/broken.log" || { cat "$work/broken.log" >&2; fail "the failed build did not say why"; }
[ ! -e "$tree/build/generated/assets/assets.txt" ] || fail "assets were embedded after a failed page build"
echo "web_build_test: passed"
