#!/usr/bin/env bash
# The unpacked shell, run as its unit runs it (an unprivileged user, the unit's environment and
# sandbox as far as sandbox.py emulates it), on an X server (the platform's screenshot) with the
# stand-ins on a private bus:
#   - it starts, tells the service manager READY=1 and only then feeds the watchdog (never before
#     READY=1 in any start of this script, then at most WatchdogSec/2 apart; tst_watchdog shows
#     that no start-up event loop feeds it), shows the home screen and owns no bus name; libinput
#     comes up under the sandbox;
#   - "Activate Protocol" writes the schedule into the unit's state directory;
#   - a missing or unreadable configuration file: defaults and one clear line;
#   - a full or read-only state directory: the store's message, the shell keeps running, and the
#     next write after space is freed succeeds;
#   - kill -9 during schedule writes (TAVRA_KILL_STARTS starts: 20 in ./dev test, 200 in
#     ./dev soak): the file is always one valid JSON object.
#   shell-checks.sh ROOT UNIT      (ROOT: the unpacked package, UNIT: its service file)
set -euo pipefail
root="$1"
unit="$2"
here="$(cd "$(dirname "$0")" && pwd)"
: "${BUILD:?}" "${ROOT:?}"

# Outside: an X server and the stand-ins, then this script again inside a mount namespace (for
# the tmpfs state directory).
if [[ -z "${TAVRA_PACKAGE_INNER:-}" ]]; then
    export TAVRA_PACKAGE_INNER=1 DBUS_SESSION_BUS_ADDRESS=disabled:
    devsim=()
    [[ -x "$BUILD/tools/devsim/tavra-devsim" ]] && devsim=(--devsim "$BUILD/tools/devsim/tavra-devsim")
    # A display number of its own: other X servers on this machine come and go.
    exec xvfb-run -a -n "$((300 + RANDOM % 600))" -s "-screen 0 1280x800x24 -nolisten tcp" \
        "$ROOT/tools/standins/standins.py" --demo "${devsim[@]}" -- unshare -m "$0" "$@"
fi

step() { printf '==> package test: %s\n' "$*" >&2; }
fail() {
    printf 'package test FAILED: %s\n' "$*" >&2
    [[ -f "${log:-}" ]] && sed 's/^/    shell: /' "$log" >&2
    exit 1
}

work="$(mktemp -d /tmp/tavra-shell-checks.XXXXXX)"
chmod 0755 "$work"
# The shell's user: an unprivileged one that this machine knows (the stand-ins' bus, outside this
# mount namespace, looks its groups up), with no rights beyond the unit's.
uid="$(id -u nobody)"
gid="$(id -g nobody)"
shell_pid=""
stop_shell() {
    if [[ -n "$shell_pid" ]]; then
        kill "$shell_pid" 2>/dev/null || true
        wait "$shell_pid" 2>/dev/null || true
        shell_pid=""
    fi
}
notify_pid=""
trap 'stop_shell; [[ -z "$notify_pid" ]] || kill "$notify_pid"; umount "$work/state/tavra-shell" 2>/dev/null || true; rm -rf "$work"' EXIT

# The directories systemd makes for the unit (StateDirectory=, CacheDirectory=, RuntimeDirectory=).
state="$work/state"
mkdir -p -m 0700 "$state/tavra-shell" "$work/cache/tavra-shell" "$work/runtime/tavra-shell"
chown "$uid:$gid" "$state/tavra-shell" "$work/cache/tavra-shell" "$work/runtime/tavra-shell"
# The device's configuration, made from the example as the postinst makes it.
conf="$root/etc/tavra-shell/tavra-shell.conf"
install -d -m 0755 "$(dirname "$conf")"
install -m 0640 -g "$gid" "$root/usr/share/tavra-shell/tavra-shell.conf.example" "$conf"
# The stand-ins' bus lives in a folder of root's: let the shell's user reach its socket.
bus_socket="${DBUS_SYSTEM_BUS_ADDRESS#unix:path=}"
chmod 0755 "$(dirname "${bus_socket%%,*}")"
# The X server's cookie, readable by the shell's user.
install -m 0600 -o "$uid" "$XAUTHORITY" "$work/xauthority"
export XAUTHORITY="$work/xauthority"

# Only the packaged fonts: this machine's copies of the shell's own fonts are hidden (this mount
# namespace only), and fontconfig gets the unpacked package's font folder on top of the system's.
mkdir "$work/no-fonts"
fc-list ':family=Material Icons' file >"$work/host-fonts" || true
fc-list ':family=Material Icons Outlined' file >>"$work/host-fonts" || true
fc-list ':family=Rubik' file >>"$work/host-fonts" || true
sed 's/: *$//' "$work/host-fonts" | xargs -r -n1 dirname | sort -u | while read -r dir; do
    mount --bind "$work/no-fonts" "$dir"
done
cat >"$work/fonts.conf" <<EOT
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$root/usr/share/fonts</dir>
  <cachedir>$work/cache/tavra-shell/fontconfig</cachedir>
</fontconfig>
EOT
export FONTCONFIG_FILE="$work/fonts.conf"
icon_fonts="$(fc-list ':family=Material Icons' file)"
[[ -n "$icon_fonts" ]] || fail "the package brings no Material Icons font"
if grep -v -e "^$root/" -e "^$" <<<"$icon_fonts"; then fail "Material Icons found outside the package"; fi

# The service manager's side of Type=notify: a datagram socket whose messages go to a file, and
# to a second one with the time they came and the sender's process (notify-check.py judges it).
notify_log="$work/notify.log"
timed_log="$work/notify-timed.log"
: >"$notify_log"
: >"$timed_log"
/usr/bin/python3 -c '
import os, socket, struct, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
s.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o666)
with open(sys.argv[2], "a") as log, open(sys.argv[3], "a") as timed:
    while True:
        data, ancillary, _, _ = s.recvmsg(4096, socket.CMSG_SPACE(12))
        when = time.monotonic()
        pid = next((struct.unpack("i", d[:4])[0] for level, kind, d in ancillary
                    if level == socket.SOL_SOCKET and kind == socket.SCM_CREDENTIALS), 0)
        for line in data.decode().splitlines():
            print(line, file=log, flush=True)
            print(f"{when:.3f} {pid} {line}", file=timed, flush=True)
' "$work/notify" "$notify_log" "$timed_log" &
notify_pid=$!
schedule="$state/tavra-shell/shared_preferences.json"

# The unit's environment, its specifiers resolved to those directories and /etc to the unpacked
# root; the platform is the X server instead of the panel.
unit_env=()
while IFS= read -r kv; do
    kv="${kv//%S/$state}"
    kv="${kv//%C/$work/cache}"
    kv="${kv//%t/$work/runtime}"
    kv="${kv/=\/etc\//=$root/etc/}"
    unit_env+=("$kv")
done < <(sed -n 's/^Environment=//p' "$unit")
# What systemd adds for User= and Type=notify with WatchdogSec=.
watchdog_sec="$(sed -n 's/^WatchdogSec=//p' "$unit")"
unit_env+=(HOME="$state/tavra-shell" USER=tavra LOGNAME=tavra NOTIFY_SOCKET="$work/notify"
    WATCHDOG_USEC="$((watchdog_sec * 1000000))")
# The X server instead of the panel. On the panel eglfs and linuxfb load libinput themselves; on X
# the generic plugin loads the same handler, so a sandbox that breaks libinput (Qt aborts when it
# cannot assign a seat) stops the shell here too.
unit_env+=(QT_QPA_PLATFORM=xcb QT_QPA_GENERIC_PLUGINS=libinput)

# Starts the unpacked shell the way the unit would: the unit's environment and sandbox, as the
# shell's user. Extra VAR=value arguments override the unit's.
start_shell() {
    local attempt
    for attempt in 1 2 3 4; do
        launch_shell "$@" && return 0
        # Xvfb now and then refuses a connection during the kill loop's rapid restarts (any other
        # client connects at that moment): start again, and count it.
        grep -q 'could not connect to display' "$log" || fail "the shell exited at start"
        x_refusals=$((x_refusals + 1))
        sleep 0.5
    done
    fail "the X server refused the shell four times"
}
x_refusals=0

launch_shell() {
    log="$work/shell.log"
    env "${unit_env[@]}" "$@" "$here/sandbox.py" "$unit" "$uid" "$gid" -- \
        "$root/usr/bin/tavra-shell" >"$log" 2>&1 &
    shell_pid=$!
    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --pid "$shell_pid" 2>/dev/null | head -1)" || true
        [[ -n "$window" ]] && return 0
        if ! kill -0 "$shell_pid" 2>/dev/null; then
            wait "$shell_pid" 2>/dev/null || true
            shell_pid=""
            return 1
        fi
        sleep 0.05
    done
    fail "no window within 15 s"
}

# A tap where a finger would touch, in the 1280x800 window.
tap() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# A checksum of the window's pixels in a band around a point.
pixels_near() {
    import -window "$window" png:- 2>/dev/null |
        convert - -crop "240x48+$(($1 - 120))+$(($2 - 24))" +repage rgb:- 2>/dev/null | md5sum
}
# Opens the settings popup and waits until "Activate Protocol" is drawn where it will be tapped:
# the band around it changed and then held still for two grabs (the popup has settled), however
# long a loaded machine takes.
open_settings() {
    local before now previous="" i
    before="$(pixels_near "$ACTIVATE_X" "$ACTIVATE_Y")"
    tap "$SETTINGS_X" "$SETTINGS_Y"
    for ((i = 0; i < 600; i++)); do
        now="$(pixels_near "$ACTIVATE_X" "$ACTIVATE_Y")"
        [[ "$now" != "$before" && "$now" == "$previous" ]] && return 0
        previous="$now"
        sleep 0.05
    done
    fail "the settings popup did not settle over the home screen"
}
activate_protocol() { tap "$ACTIVATE_X" "$ACTIVATE_Y"; }
SETTINGS_X=1221 SETTINGS_Y=59
ACTIVATE_X=640 ACTIVATE_Y=740

wait_for() { # condition description [tries of 0.1 s]
    local i
    for ((i = 0; i < ${3:-100}; i++)); do
        eval "$1" && return 0
        sleep 0.1
    done
    fail "$2"
}

valid_schedule() {
    /usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); sys.exit(not isinstance(d, dict) or "survey_at" not in d)' \
        "$schedule" 2>/dev/null
}

# ---------------------------------------------------------------------------------------------
step "start: READY=1, then WATCHDOG=1 at most WatchdogSec/2 apart; home screen frame, no bus name"
start_shell
wait_for 'grep -qx READY=1 "$notify_log"' "the shell never sent READY=1" 150
# Two pings after READY=1: the gaps from READY=1 on are measured.
wait_for '(( $(sed "0,/^READY=1\$/d" "$notify_log" | grep -cx WATCHDOG=1) >= 2 ))' \
    "the shell sent no two WATCHDOG=1 after READY=1 (WatchdogSec=$watchdog_sec)" "$((watchdog_sec * 10 + 50))"
"$here/notify-check.py" "$timed_log" "$((watchdog_sec / 2))" 2 || fail "the watchdog's pings"
echo "service manager got: $(paste -sd ' ' "$notify_log")" >&2
grep -q 'NetworkManager client' "$log" && fail "the shell's user could not reach the bus"
import -window root "$work/home.png"
# The home screen: the theme's background fills the screen around clock, panel and buttons.
background="$(convert "$work/home.png" -scale 1x1\! -format '%[hex:p{0,0}]' info:)"
colours="$(convert "$work/home.png" -format '%k' info:)"
echo "home frame: mean colour #$background, $colours colours" >&2
convert "$work/home.png" -crop 8x8+4+4 +repage -format '%[hex:p{0,0}]' info: | grep -qi '^2F2F2F' ||
    fail "the frame's corner is not the home screen's background"
((colours > 100)) || fail "the frame shows no home screen ($colours colours)"
cp "$work/home.png" "$BUILD/package/home-frame.png"
# The settings button's icon, from the packaged icon font: a glyph about as wide as it is high.
# Without the font Qt draws the ligature's letters, "settings", some 100 pixels wide.
ink="$(convert "$work/home.png" -crop 130x30+1156+44 +repage -fuzz 15% -fill black +opaque white \
    -trim -format '%w %h' info: 2>/dev/null)"
echo "settings icon: ink ${ink/ /x} pixels" >&2
read -r ink_w ink_h <<<"$ink"
((ink_h >= 10 && ink_w <= ink_h * 3 / 2)) ||
    fail "the settings icon is not a glyph (${ink_w}x${ink_h} pixels of ink): the icon font is missing"

# The shell needs no well-known name: every name on the bus belongs to another process.
owned="$(/usr/bin/python3 "$here/names-of-pid.py" "$shell_pid")"
[[ -z "$owned" ]] || fail "the shell owns bus names: $owned"
grep -q 'Device configuration' "$log" && fail "the packaged configuration was not read cleanly"

step "Activate Protocol writes the schedule into the state directory"
open_settings
activate_protocol
wait_for valid_schedule "no schedule written to $schedule"
[[ "$(stat -c %a "$schedule")" == 600 ]] || fail "the schedule is not private"
echo "packaged shell: peak RSS $(awk '/^VmHWM/ { print $2, $3 }' "/proc/$shell_pid/status")" \
    "after the home screen and the settings menu (X server, software renderer)" >&2
stop_shell
rm -f "$schedule"

# ---------------------------------------------------------------------------------------------
for broken in "$work/missing.conf" "$work"; do
    step "configuration $broken: defaults and one line"
    start_shell TAVRA_SHELL_CONFIG="$broken"
    wait_for 'grep -q "^Device configuration $broken " "$log"' "no line about $broken"
    kill -0 "$shell_pid" || fail "the shell did not survive configuration $broken"
    n="$(grep -c "^Device configuration $broken .*; using the built-in defaults$" "$log" || true)"
    [[ "$n" == 1 ]] || fail "expected one line about $broken, got $n"
    stop_shell
done

# ---------------------------------------------------------------------------------------------
step "full and read-only state directory"
mount -t tmpfs -o "size=8k,mode=0700,uid=$uid,gid=$gid" tavra-state "$state/tavra-shell"
start_shell
open_settings
activate_protocol
wait_for valid_schedule "no schedule written to the small state directory"
before="$(cat "$schedule")"
dd if=/dev/zero of="$state/tavra-shell/filler" bs=1k count=64 status=none 2>/dev/null || true
activate_protocol
wait_for 'grep -q "^Error saving preferences to disk: " "$log"' "no message about the full disk"
sleep 0.5
kill -0 "$shell_pid" || fail "the shell died on a full disk"
[[ "$(cat "$schedule")" == "$before" ]] || fail "the full disk cost the old schedule: '$(cat "$schedule")'"
rm -f "$state/tavra-shell/filler"
sleep 1.1 # the test schedule's times are whole seconds: the next write differs
activate_protocol
wait_for 'valid_schedule && [[ "$(cat "$schedule")" != "$before" ]]' "no new schedule after space was freed"
mount -o remount,ro "$state/tavra-shell"
errors="$(grep -c '^Error saving preferences to disk: ' "$log")"
activate_protocol
wait_for '(( $(grep -c "^Error saving preferences to disk: " "$log") > errors ))' \
    "no message about the read-only directory"
kill -0 "$shell_pid" || fail "the shell died on a read-only directory"
mount -o remount,rw "$state/tavra-shell"
rm -f "$schedule"
activate_protocol
wait_for valid_schedule "no schedule once the directory was writable again"
stop_shell
umount "$state/tavra-shell"

# ---------------------------------------------------------------------------------------------
starts="${TAVRA_KILL_STARTS:-200}"
step "kill -9 during schedule writes, $starts starts"
rm -f "$state/tavra-shell/"*
landed=0
mid_write=0
for i in $(seq "$starts"); do
    start_shell
    open_settings
    # Taps of "Activate Protocol" (each writes four keys) while the kill comes at a random moment.
    taps=400
    xdotool mousemove --window "$window" "$ACTIVATE_X" "$ACTIVATE_Y" click --repeat "$taps" --delay 10 1 2>/dev/null &
    clicker=$!
    sleep "0.$((RANDOM % 300 + 100))"
    # A kill that counts came while the taps were still coming and after at least one write had
    # begun; one whose temporary file is left behind came in the middle of a save.
    writes_before="$(grep -c '^signalStartTest' "$log" || true)"
    kill -0 "$clicker" 2>/dev/null && clicking=1 || clicking=0
    kill -9 "$shell_pid"
    wait "$shell_pid" 2>/dev/null || true
    shell_pid=""
    kill "$clicker" 2>/dev/null || true
    wait "$clicker" 2>/dev/null || true
    ((clicking && writes_before > 0)) && landed=$((landed + 1))
    compgen -G "$state/tavra-shell/.shared_preferences.json.tmp-*" >/dev/null && mid_write=$((mid_write + 1))
    if [[ -e "$schedule" ]]; then
        valid_schedule || fail "start $i: the schedule is not a valid JSON object: $(head -c 300 "$schedule")"
    fi
    [[ ! -e "$schedule.corrupt" ]] || fail "start $i: a .corrupt file appeared"
    ((i % 50)) || echo "kill -9: $i starts done" >&2
done
leftovers="$(find "$state/tavra-shell" -mindepth 1 ! -name shared_preferences.json | wc -l)"
echo "kill -9: $starts starts, $landed killed during a run of writes ($mid_write inside a save);" \
    "the schedule was a valid JSON object" \
    "after every one, no .corrupt file, $leftovers other files left ($x_refusals X connections" \
    "refused and retried)" >&2
((landed * 2 >= starts)) || fail "too few kills landed during writes ($landed of $starts)"
# About half the kills come inside a save on this machine; over a soak's starts none at all would
# mean the writes were never interrupted.
((starts < 100 || mid_write > 0)) || fail "no kill of $starts came inside a save"
# A kill between the temporary file's creation and its rename leaves
# ".shared_preferences.json.tmp-XXXXXX"; each start removes those, so only the last kill's can
# remain.
((leftovers <= 1)) || fail "interrupted saves pile up: $(ls "$state/tavra-shell")"
# Every start of this script, the kill loop's too.
"$here/notify-check.py" "$timed_log" 0 || fail "a start fed the watchdog before READY=1"
