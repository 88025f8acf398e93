#!/bin/sh
# Runs a command under the openbox window manager on the X display in
# DISPLAY (start this inside xvfb-run) and exits with the command's status.
# Maximising and full screen are the window manager's to carry out, so tests
# of the window's state run here as they would on a desktop.
set -u
ready=$(mktemp -d)
openbox --sm-disable --startup "touch $ready/up" &
wm=$!
# openbox runs its start-up command once it manages the screen.
tries=0
while [ ! -e "$ready/up" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ] || ! kill -0 $wm 2>/dev/null; then
    echo "run-under-wm: openbox did not start" >&2
    kill $wm 2>/dev/null
    rm -rf "$ready"
    exit 1
  fi
  sleep 0.05
done
"$@"
status=$?
kill $wm 2>/dev/null
wait $wm 2>/dev/null
rm -rf "$ready"
exit $status
