# Sourced by the tests that run the real program under X.
#
# start_xvfb DIR: an Xvfb on a display it picks itself (told through DIR/display), answering
# before this returns; sets $xvfb (its process) and $display. Fails when our server is not the
# one that answers.
start_xvfb() {
  local dir=$1 number="" up=0 _
  # One server starts at a time: servers started at the same moment have been seen to leave a
  # test holding a display nobody answered on.
  exec 9>"${TMPDIR:-/tmp}/pelora-xvfb-start.lock"
  flock -w 60 9 || true
  # No reset when the last client leaves: a program connecting meanwhile would be refused.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 9>&- \
    >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  number=$(head -n 1 "$dir/display" 2>/dev/null)
  if [[ "$number" =~ ^[0-9]+$ ]]; then
    display=":$number"
    for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
  fi
  flock -u 9
  exec 9>&-
  [ "$up" -eq 1 ] && kill -0 "$xvfb" 2>/dev/null
}
