#!/usr/bin/env bash
# The package's polkit rules, judged by the real polkitd: a mount namespace puts the unpacked
# rules in place of the machine's, adds the users "tavra" and "patient" to passwd, and runs
# polkitd on a private bus; pkcheck then asks about a process of each user.
#   polkit-check.sh ROOT     (ROOT: the unpacked package)    run as root, inside `unshare -m`
set -euo pipefail
root="$1"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d /tmp/tavra-polkit.XXXXXX)"
chmod 0755 "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/rules" "$work/etc-rules" "$work/actions"
cp "$root"/usr/share/polkit-1/rules.d/*.rules "$work/rules/"
cp /usr/share/polkit-1/actions/*.policy "$work/actions/"
[[ -f "$work/actions/org.freedesktop.NetworkManager.policy" ]] ||
    cp "$here/nm-actions.policy" "$work/actions/org.freedesktop.NetworkManager.policy"
cp "$here/open-action.policy" "$work/actions/"
cp /etc/passwd "$work/passwd"
cp /etc/group "$work/group"
echo "tavra:x:60977:60977::/nonexistent:/usr/sbin/nologin" >>"$work/passwd"
echo "patient:x:60978:60978::/nonexistent:/usr/sbin/nologin" >>"$work/passwd"
printf 'tavra:x:60977:\npatient:x:60978:\n' >>"$work/group"

mount --make-rprivate /
mount --bind "$work/rules" /usr/share/polkit-1/rules.d
mount --bind "$work/etc-rules" /etc/polkit-1/rules.d
mount --bind "$work/actions" /usr/share/polkit-1/actions
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group

cat >"$work/bus.conf" <<EOT
<busconfig><type>system</type><listen>unix:path=$work/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>
<allow receive_sender="*"/></policy></busconfig>
EOT
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/address" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/address" ]] && break; sleep 0.1; done
[[ -s "$work/address" ]] || { echo "polkit: the private bus did not start" >&2; exit 1; }
export DBUS_SYSTEM_BUS_ADDRESS="$(head -1 "$work/address")"
/usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
pids+=($!)
# pkcheck asks polkitd by its name: wait until polkitd owns it (it reads the rules first).
polkit_ready=0
for _ in $(seq 300); do
    if dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null |
        grep -q 'boolean true'; then
        polkit_ready=1
        break
    fi
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
done
if ((!polkit_ready)); then
    echo "polkit: polkitd never took its bus name" >&2
    cat "$work/polkitd.log" >&2
    exit 1
fi

setpriv --reuid=60977 --regid=60977 --clear-groups sleep 60 &
tavra=$!
pids+=($tavra)
setpriv --reuid=60978 --regid=60978 --clear-groups sleep 60 &
patient=$!
pids+=($patient)
# polkit judges a process by its user: wait until both have taken theirs.
for p in "$tavra:60977" "$patient:60978"; do
    for _ in $(seq 100); do
        awk -v uid="${p#*:}" '/^Uid:/ { exit !($2 == uid) }' "/proc/${p%%:*}/status" 2>/dev/null && break
        sleep 0.05
    done
done

# action, what "tavra" gets, what any other user gets (yes = authorized without a password).
table="
org.freedesktop.login1.reboot                          yes no
org.freedesktop.login1.power-off                       yes no
org.freedesktop.login1.reboot-multiple-sessions        yes no
org.freedesktop.login1.power-off-multiple-sessions     yes no
org.freedesktop.login1.reboot-ignore-inhibit           no  no
org.freedesktop.login1.power-off-ignore-inhibit        no  no
org.freedesktop.login1.halt                            no  no
org.freedesktop.login1.suspend                         no  no
org.freedesktop.login1.set-reboot-parameter            no  no
org.freedesktop.systemd1.manage-units                  no  no
org.freedesktop.timedate1.set-time                     no  no
org.freedesktop.NetworkManager.network-control         yes no
org.freedesktop.NetworkManager.wifi.scan               yes no
org.freedesktop.NetworkManager.settings.modify.system  yes no
org.freedesktop.NetworkManager.settings.modify.own     no  no
org.freedesktop.NetworkManager.settings.modify.hostname no no
org.freedesktop.NetworkManager.enable-disable-wifi     yes no
com.tavra.test.open-to-anyone                          no  yes
"
failed=0
while read -r action want_tavra want_other; do
    [[ -n "$action" ]] || continue
    for who in tavra patient; do
        pid=$tavra want=$want_tavra
        [[ $who == patient ]] && pid=$patient want=$want_other
        if pkcheck --action-id "$action" --process "$pid" >/dev/null 2>&1; then got=yes; else got=no; fi
        if [[ $got != "$want" ]]; then
            echo "polkit: $action for $who: got $got, expected $want" >&2
            failed=1
        fi
    done
done <<<"$table"
if ((failed)); then
    cat "$work/polkitd.log" >&2
    exit 1
fi
echo "polkit: tavra may reboot and power off through logind and control, scan and configure Wi-Fi through NetworkManager; nothing else, and no other user"
