#!/bin/bash
# Runs in the box: the test networks, each an access point of its own on a simulated radio
# (mac80211_hwsim) with a DHCP server, all inside the guest's kernel. The access points' radios
# live in a network namespace of their own ("ap"), as the neighbours' routers would: the device
# sees one radio, its own, as a board does; the simulated air joins them all.
# "Box Open" also has the internet as NetworkManager's connectivity check sees it: its DHCP names
# a DNS server that answers for the check's host, and connectivity-check.py answers the check.
# "quietrouter" does not broadcast its name (a hidden network): only a probe for its name finds it.
# Its name is typed on the on-screen keyboard's top row, as the passwords are. Its access point
# starts only on ap-up (its row would push the others down the device's list).
#   wifi-networks.sh up | ap-up SSID | ap-down SSID | dhcp-down SSID | dhcp-up SSID
#   wifi-networks.sh check full|portal|down
#   wifi-networks.sh rename SSID NEW-SSID PASSWORD BSSID
# rename: the access point of SSID (WPA2) comes back under another name, key and hardware address
# (a patient's home network made of marker strings), with the same DHCP server.
set -euo pipefail
PASSWORD=typewriter
# name  radio  key management       subnet
# The device's own radio is wlan5: the radios of networks added later come after it.
DEVICE_RADIO=5
NETWORKS=(
    "Box WPA2|0|WPA-PSK|192.0.2.0"
    "Box WPA3|1|SAE|192.0.2.16"
    "Box Mixed|2|WPA-PSK SAE|192.0.2.32"
    "Box Open|3||192.0.2.48"
    "Box Silent|4|WPA-PSK|192.0.2.64"
    "quietrouter|6|WPA-PSK|192.0.2.80"
)
run=/run/box-wifi
mkdir -p "$run"

ap_conf() { # ssid iface keymgmt
    printf 'interface=%s\ndriver=nl80211\nssid=%s\nhw_mode=g\nchannel=6\nctrl_interface=%s/ctrl\n' \
        "$2" "$1" "$run"
    if [[ "$1" == quietrouter ]]; then
        printf 'ignore_broadcast_ssid=1\n'
    fi
    case "$3" in
    "") ;;
    SAE)
        printf 'wpa=2\nwpa_key_mgmt=SAE\nrsn_pairwise=CCMP\nsae_password=%s\nieee80211w=2\n' "$PASSWORD"
        ;;
    "WPA-PSK SAE")
        printf 'wpa=2\nwpa_key_mgmt=WPA-PSK SAE\nrsn_pairwise=CCMP\nwpa_passphrase=%s\nsae_password=%s\nieee80211w=1\n' \
            "$PASSWORD" "$PASSWORD"
        ;;
    *)
        printf 'wpa=2\nwpa_key_mgmt=%s\nrsn_pairwise=CCMP\nwpa_passphrase=%s\n' "$3" "$PASSWORD"
        ;;
    esac
}

ap_start() { # iface
    ip netns exec ap hostapd -B -P "$run/$1.hostapd.pid" "$run/$1.conf" >"$run/$1.hostapd.log"
}

dhcp_start() { # a NETWORKS entry
    local ssid radio subnet base last iface dns
    IFS='|' read -r ssid radio _ subnet <<<"$1"
    iface="wlan$radio"
    base="${subnet%.*}"
    last="${subnet##*.}"
    dns=(--port=0)
    if [[ "$ssid" == "Box Open" ]]; then
        dns=(--no-resolv --no-hosts --address="/network-test.debian.org/$base.$((last + 1))"
            --dhcp-option="option:dns-server,$base.$((last + 1))")
    fi
    ip netns exec ap dnsmasq --interface="$iface" --bind-interfaces --except-interface=lo "${dns[@]}" \
        --dhcp-range="$base.$((last + 2)),$base.$((last + 14)),255.255.255.240,1h" \
        --pid-file="$run/$iface.dnsmasq.pid" --dhcp-leasefile="$run/$iface.leases"
}

find_net() {
    local n
    for n in "${NETWORKS[@]}"; do
        [[ "${n%%|*}" == "$1" ]] && { echo "$n"; return; }
    done
    echo "no network $1" >&2
    exit 2
}

case "${1:-up}" in
up)
    ip netns add ap
    ip -n ap link set lo up
    modprobe mac80211_hwsim radios=$((${#NETWORKS[@]} + 1))
    udevadm settle
    # The radios come as wlan0..wlanN in order; all but the device's move to the access points' side.
    for n in "${NETWORKS[@]}"; do
        IFS='|' read -r ssid radio keymgmt subnet <<<"$n"
        iw phy "$(cat "/sys/class/net/wlan$radio/phy80211/name")" set netns name ap
    done
    [[ -e "/sys/class/net/wlan$DEVICE_RADIO" ]] || { echo "the device's radio is not wlan$DEVICE_RADIO" >&2; exit 2; }
    for n in "${NETWORKS[@]}"; do
        IFS='|' read -r ssid radio keymgmt subnet <<<"$n"
        iface="wlan$radio"
        ap_conf "$ssid" "$iface" "$keymgmt" >"$run/$iface.conf"
        if [[ "$ssid" != quietrouter ]]; then
            ap_start "$iface"
        fi
        ip -n ap addr add "${subnet%.*}.$((${subnet##*.} + 1))/28" dev "$iface"
        # "Box Silent" never answers DHCP (until dhcp-up): the device associates and then waits
        # for an address.
        if [[ "$ssid" != "Box Silent" ]]; then
            dhcp_start "$n"
        fi
    done
    ;;
ap-up)
    IFS='|' read -r _ radio _ _ <<<"$(find_net "$2")"
    ap_start "wlan$radio"
    ;;
ap-down)
    IFS='|' read -r ssid radio _ _ <<<"$(find_net "$2")"
    kill "$(cat "$run/wlan$radio.hostapd.pid")"
    ;;
check)
    IFS='|' read -r _ radio _ subnet <<<"$(find_net "Box Open")"
    address="${subnet%.*}.$((${subnet##*.} + 1))"
    pid="$run/check.pid"
    if [[ "$2" == down ]]; then
        [[ -f "$pid" ]] && kill "$(cat "$pid")" 2>/dev/null || true
        rm -f "$pid"
        exit 0
    fi
    echo "$2" >"$run/check.mode"
    if [[ ! -f "$pid" ]] || ! kill -0 "$(cat "$pid")" 2>/dev/null; then
        ip netns exec ap python3 "$(dirname "$0")/connectivity-check.py" "$address" "$run/check.mode" \
            >>"$run/check.log" 2>&1 &
        echo $! >"$pid"
        for _ in $(seq 50); do
            ip netns exec ap bash -c "exec 3<>/dev/tcp/$address/80" 2>/dev/null && break
            sleep 0.1
        done
    fi
    ;;
dhcp-down)
    IFS='|' read -r ssid radio _ _ <<<"$(find_net "$2")"
    kill "$(cat "$run/wlan$radio.dnsmasq.pid")" 2>/dev/null || true
    ;;
dhcp-up)
    dhcp_start "$(find_net "$2")"
    ;;
rename)
    IFS='|' read -r ssid radio _ _ <<<"$(find_net "$2")"
    iface="wlan$radio"
    kill "$(cat "$run/$iface.hostapd.pid")"
    sleep 1
    ip -n ap link set "$iface" down
    ip -n ap link set "$iface" address "$5"
    PASSWORD="$4" ap_conf "$3" "$iface" WPA-PSK >"$run/$iface.conf"
    ip netns exec ap hostapd -B -P "$run/$iface.hostapd.pid" "$run/$iface.conf" >"$run/$iface.hostapd.log"
    ;;
esac
