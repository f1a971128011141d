#!/bin/sh
# Started by WebKitWebDriver in place of the program: runs tamsel with the driver's
# arguments and leaves its exit code where the test looks for it.
"$TAMSEL_BIN" "$@"
code=$?
if [ -n "$TAMSEL_EXIT_FILE" ]; then echo "$code" >"$TAMSEL_EXIT_FILE"; fi
exit "$code"
