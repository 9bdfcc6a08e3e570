#!/bin/sh
# Starts (start WINE) or stops (stop) the one wineserver that the Windows
# tests share, for the prefix in $WINEPREFIX. Nothing of it keeps CTest's
# standard streams open.
set -eu
case "$1" in
start)
    mkdir -p "$WINEPREFIX"
    "$WINESERVER" --persistent </dev/null >/dev/null 2>&1
    "$2" wineboot --init </dev/null >/dev/null 2>&1
    # wineboot returns before the prefix is settled; wait for its helpers.
    "$2" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 start WINE | stop" >&2
    exit 2
    ;;
esac
