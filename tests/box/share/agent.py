#!/usr/bin/python3
"""The box's agent inside the guest: answers the host's requests on a virtio-serial port and is
the touch screen's controller (a multitouch device made through uinput, type B slots, as a
panel's controller reports), so taps go through the kernel, udev, libinput and the unit's device
rules like a finger's.

One JSON object a line each way. Requests: {"id": N, "op": ..., ...}; answers: {"id": N, ...}.
  ping                      -> {"uptime": seconds}
  sh cmd [limit]            -> {"rc": int, "out": str}  (bash -c, stdout and stderr together)
  touch_create / touch_remove
  tap x y [hold]            (panel pixels; hold in seconds)
  swipe x1 y1 x2 y2 [steps] [seconds]
"""
import fcntl
import json
import os
import signal
import struct
import subprocess
import sys
import time

PORT = '/dev/virtio-ports/org.tavra.box'
SHARE = '/mnt/box'
WIDTH, HEIGHT = int(os.environ.get('BOX_WIDTH', '1280')), int(os.environ.get('BOX_HEIGHT', '800'))

EV_SYN, EV_KEY, EV_ABS = 0, 1, 3
SYN_REPORT = 0
BTN_TOUCH = 0x14a
ABS_X, ABS_Y = 0x00, 0x01
ABS_MT_SLOT, ABS_MT_POSITION_X, ABS_MT_POSITION_Y, ABS_MT_TRACKING_ID = 0x2f, 0x35, 0x36, 0x39
INPUT_PROP_DIRECT = 0x01
BUS_I2C = 0x18


def _iow(nr, size=4):
    return (1 << 30) | (size << 16) | (ord('U') << 8) | nr


UI_SET_EVBIT, UI_SET_KEYBIT, UI_SET_ABSBIT, UI_SET_PROPBIT = _iow(100), _iow(101), _iow(103), _iow(110)
UI_DEV_CREATE, UI_DEV_DESTROY = (ord('U') << 8) | 1, (ord('U') << 8) | 2


class Touch:
    def __init__(self):
        self.fd = None
        self.tracking = 0

    def create(self):
        if self.fd is not None:
            return
        fd = os.open('/dev/uinput', os.O_WRONLY | os.O_NONBLOCK)
        for ev in (EV_SYN, EV_KEY, EV_ABS):
            fcntl.ioctl(fd, UI_SET_EVBIT, ev)
        fcntl.ioctl(fd, UI_SET_KEYBIT, BTN_TOUCH)
        axes = {ABS_X: WIDTH - 1, ABS_Y: HEIGHT - 1, ABS_MT_SLOT: 9,
                ABS_MT_POSITION_X: WIDTH - 1, ABS_MT_POSITION_Y: HEIGHT - 1, ABS_MT_TRACKING_ID: 65535}
        for axis in axes:
            fcntl.ioctl(fd, UI_SET_ABSBIT, axis)
        fcntl.ioctl(fd, UI_SET_PROPBIT, INPUT_PROP_DIRECT)
        absmax, absmin = [0] * 64, [0] * 64
        for axis, top in axes.items():
            absmax[axis] = top
        name = b'Tavra Box Touch Panel'
        dev = struct.pack('80sHHHHi64i64i64i64i', name, BUS_I2C, 0x1234, 0x5678, 1, 0,
                          *absmax, *absmin, *([0] * 64), *([0] * 64))
        os.write(fd, dev)
        fcntl.ioctl(fd, UI_DEV_CREATE)
        self.fd = fd

    def remove(self):
        if self.fd is None:
            return
        fcntl.ioctl(self.fd, UI_DEV_DESTROY)
        os.close(self.fd)
        self.fd = None

    def _emit(self, *events):
        now = time.time()
        sec, usec = int(now), int((now % 1) * 1e6)
        data = b''.join(struct.pack('llHHi', sec, usec, t, c, v) for t, c, v in events)
        os.write(self.fd, data + struct.pack('llHHi', sec, usec, EV_SYN, SYN_REPORT, 0))

    def _down(self, x, y):
        self.tracking = (self.tracking + 1) % 65535
        self._emit((EV_ABS, ABS_MT_SLOT, 0), (EV_ABS, ABS_MT_TRACKING_ID, self.tracking),
                   (EV_ABS, ABS_MT_POSITION_X, x), (EV_ABS, ABS_MT_POSITION_Y, y),
                   (EV_KEY, BTN_TOUCH, 1), (EV_ABS, ABS_X, x), (EV_ABS, ABS_Y, y))

    def _move(self, x, y):
        self._emit((EV_ABS, ABS_MT_SLOT, 0), (EV_ABS, ABS_MT_POSITION_X, x), (EV_ABS, ABS_MT_POSITION_Y, y),
                   (EV_ABS, ABS_X, x), (EV_ABS, ABS_Y, y))

    def _up(self):
        self._emit((EV_ABS, ABS_MT_SLOT, 0), (EV_ABS, ABS_MT_TRACKING_ID, -1), (EV_KEY, BTN_TOUCH, 0))

    def tap(self, x, y, hold=0.08):
        self._down(x, y)
        time.sleep(hold)
        self._up()

    def swipe(self, x1, y1, x2, y2, steps=10, seconds=0.3):
        self._down(x1, y1)
        for i in range(1, steps + 1):
            time.sleep(seconds / steps)
            self._move(x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps)
        self._up()


def run(cmd, timeout):
    # A session of its own: at the limit its whole process group goes, or a child still holding
    # the output pipe would keep the agent waiting for ever.
    proc = subprocess.Popen(['/bin/bash', '-c', cmd], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=timeout)
        rc = proc.returncode
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        out, _ = proc.communicate()
        out, rc = (out or b'') + b'\n(timed out)', 124
    text = out.decode('utf-8', 'replace')
    if len(text) > 200000:
        text = text[:1000] + '\n...\n' + text[-199000:]
    return {'rc': rc, 'out': text}


def handle(touch, req):
    op = req.get('op')
    if op == 'ping':
        with open('/proc/uptime') as f:
            return {'uptime': float(f.read().split()[0])}
    if op == 'sh':
        return run(req['cmd'], req.get('limit', 120))
    if op == 'touch_create':
        touch.create()
        return {}
    if op == 'touch_remove':
        touch.remove()
        return {}
    if op == 'tap':
        touch.create()
        touch.tap(int(req['x']), int(req['y']), float(req.get('hold', 0.08)))
        return {}
    if op == 'swipe':
        touch.create()
        touch.swipe(int(req['x1']), int(req['y1']), int(req['x2']), int(req['y2']),
                    int(req.get('steps', 10)), float(req.get('seconds', 0.3)))
        return {}
    return {'error': 'unknown op %r' % op}


def write_all(port, data):
    """The port takes what fits in its queue: a long answer goes in several writes."""
    view = memoryview(data)
    while view:
        n = port.write(view)
        if not n:
            time.sleep(0.01)
            continue
        view = view[n:]


def mount_share():
    if os.path.ismount(SHARE):
        return
    os.makedirs(SHARE, exist_ok=True)
    subprocess.run(['mount', '-t', '9p', '-o', 'trans=virtio,version=9p2000.L,ro', 'box', SHARE],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    for _ in range(600):
        if os.path.exists(PORT):
            break
        time.sleep(0.1)
    mount_share()
    touch = Touch()
    # The panel's controller is there from power-on, as on a board.
    try:
        touch.create()
    except OSError as e:
        print('agent: no touch device: %s' % e, file=sys.stderr)
    port = open(PORT, 'r+b', buffering=0)
    buf = b''
    while True:
        chunk = port.read(65536)
        if not chunk:
            time.sleep(0.05)
            continue
        buf += chunk
        while b'\n' in buf:
            line, buf = buf.split(b'\n', 1)
            if not line.strip():
                continue
            try:
                req = json.loads(line)
            except ValueError:
                continue
            try:
                answer = handle(touch, req)
            except Exception as e:  # a failed request is an answer, never the agent's end
                answer = {'error': '%s: %s' % (type(e).__name__, e)}
            answer['id'] = req.get('id')
            write_all(port, json.dumps(answer).encode() + b'\n')


if __name__ == '__main__':
    main()
