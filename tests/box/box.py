"""The box: a Debian 12 system in a virtual machine, driven and watched from outside.

A Machine is one QEMU process on a copy-on-write overlay of the reference image's disk (the one
`./dev image` writes) with the box's test parts layered on. The host sees it
only as a device's tester would: the screen (QMP screendump), QEMU's own events (reset,
shutdown), the serial console's text, and an agent inside the guest that runs commands (the
journal, the bus, files) and is the touch screen's controller. No network device reaches the
host: every network of a scenario exists inside the guest's kernel.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time

WIDTH, HEIGHT = 1280, 800


class BoxError(Exception):
    pass


class Image:
    """A screendump (binary PPM) as rows of RGB bytes."""

    def __init__(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b'#':
                pos = data.index(b'\n', pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b'P6':
            raise BoxError('%s is not a binary PPM' % path)
        self.path = path
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def black_share(self, step=4):
        """Share of pure black pixels, sampled on a grid."""
        black = total = 0
        px = self.pixels
        w = self.width
        for y in range(0, self.height, step):
            row = y * w * 3
            for x in range(0, w, step):
                i = row + x * 3
                total += 1
                if px[i] == 0 and px[i + 1] == 0 and px[i + 2] == 0:
                    black += 1
        return black / max(total, 1)

    def kind(self):
        """'blank' (all black), 'console' (text, a cursor or a prompt on black: the kernel's
        console, a getty, the firmware) or 'shell' (anything else: the shell's screens have no
        large pure black areas)."""
        if self.width < 320:
            return 'console'
        # Every pixel, not a sample: a lone text cursor on black is console, not blank.
        if self.pixels.count(0) == len(self.pixels):
            return 'blank'
        black = self.black_share()
        if black >= 0.6:
            return 'console'
        return 'shell'

    def save_png(self, path):
        subprocess.run(['convert', self.path, path], check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return path


def _gray(png):
    """Tesseract reads coloured text (the red re-entry line) only from a grey picture."""
    gray = png[:-4] + '-gray.png'
    subprocess.run(['convert', png, '-colorspace', 'Gray', gray], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return gray if os.path.exists(gray) else png


def ocr(png):
    """The words tesseract reads on a screen (lower case), or '' without tesseract: the automatic
    page layout and the sparse one, which finds lone lines and keys."""
    if not shutil.which('tesseract'):
        return ''
    gray = _gray(png)
    text = []
    for psm in ('3', '11'):
        done = subprocess.run(['tesseract', gray, '-', '--psm', psm], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120)
        text.append(done.stdout.decode('utf-8', 'replace').lower())
    if gray != png:
        os.unlink(gray)
    return '\n'.join(text)


def ocr_words(png):
    """The words tesseract finds on a screen, each with its box: (text, x, y, width, height).
    Three page layouts: the automatic one reads dark text on the light list buttons, the sparse
    ones lone words and the keyboard's keys; none finds all of them alone."""
    if not shutil.which('tesseract'):
        raise BoxError('tesseract is not installed')
    words = []
    gray = _gray(png)
    for psm in ('3', '11', '12'):
        done = subprocess.run(['tesseract', gray, '-', '--psm', psm, 'tsv'], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120)
        for line in done.stdout.decode('utf-8', 'replace').splitlines()[1:]:
            cols = line.split('\t')
            if len(cols) < 12 or cols[0] != '5' or not cols[11].strip():
                continue
            words.append((cols[11].strip(), int(cols[6]), int(cols[7]), int(cols[8]), int(cols[9])))
    if gray != png:
        os.unlink(gray)
    return words


class Qmp:
    """QEMU's machine protocol: commands, and the events it reports, each with the host's time."""

    def __init__(self, path, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise BoxError('no QMP socket at %s' % path)
                time.sleep(0.05)
        self.file = self.sock.makefile('rwb', buffering=0)
        self.events = []
        self.replies = []
        self.cond = threading.Condition()
        self.closed = False
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self._wait_reply(lambda m: 'QMP' in m, 30)
        self.command('qmp_capabilities')

    def _read(self):
        for line in self.file:
            try:
                msg = json.loads(line)
            except ValueError:
                continue
            with self.cond:
                if 'event' in msg:
                    msg['host_time'] = time.monotonic()
                    self.events.append(msg)
                else:
                    self.replies.append(msg)
                self.cond.notify_all()
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def _wait_reply(self, match, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i, msg in enumerate(self.replies):
                    if match(msg):
                        return self.replies.pop(i)
                if self.closed:
                    raise BoxError('QEMU closed its QMP socket')
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BoxError('QMP: no reply in %s s' % timeout)
                self.cond.wait(left)

    def command(self, name, timeout=60, **arguments):
        with self.lock:
            msg = {'execute': name}
            if arguments:
                msg['arguments'] = arguments
            self.file.write(json.dumps(msg).encode() + b'\n')
            reply = self._wait_reply(lambda m: 'return' in m or 'error' in m, timeout)
        if 'error' in reply:
            raise BoxError('QMP %s: %s' % (name, reply['error'].get('desc')))
        return reply['return']

    def wait_event(self, names, since=0.0, timeout=60):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for ev in self.events:
                    if ev['event'] in names and ev['host_time'] >= since:
                        return ev
                if self.closed:
                    return None
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)


class Agent:
    """The guest's agent over a virtio-serial port: one JSON request, one JSON answer."""

    def __init__(self, path):
        self.path = path
        self.sock = None
        self.next_id = 0
        self.answers = {}
        self.cond = threading.Condition()
        self.lock = threading.Lock()

    def connect(self, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            try:
                sock = socket.socket(socket.AF_UNIX)
                sock.connect(self.path)
                break
            except OSError:
                sock.close()
                if time.monotonic() > deadline:
                    raise BoxError('no agent socket at %s' % self.path)
                time.sleep(0.05)
        self.sock = sock
        threading.Thread(target=self._read, args=(sock,), daemon=True).start()

    def _read(self, sock):
        buf = b''
        while True:
            try:
                chunk = sock.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            buf += chunk
            while b'\n' in buf:
                line, buf = buf.split(b'\n', 1)
                try:
                    msg = json.loads(line)
                except ValueError:
                    continue
                with self.cond:
                    self.answers[msg.get('id')] = msg
                    self.cond.notify_all()

    def request(self, op, timeout=60, **args):
        with self.lock:
            self.next_id += 1
            rid = self.next_id
            args.update(op=op, id=rid)
            try:
                self.sock.sendall(json.dumps(args).encode() + b'\n')
            except OSError as e:
                raise BoxError('agent: %s' % e)
        deadline = time.monotonic() + timeout
        with self.cond:
            while rid not in self.answers:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BoxError('agent: no answer to %s in %s s' % (op, timeout))
                self.cond.wait(left)
            answer = self.answers.pop(rid)
        if 'error' in answer:
            raise BoxError('agent: %s: %s' % (op, answer['error']))
        return answer


def kvm_usable():
    """KVM where the processor offers it: a /dev/kvm alone (as inside some sandboxes) can hang
    the guest at its first instruction."""
    if not os.access('/dev/kvm', os.R_OK | os.W_OK):
        return False
    try:
        with open('/proc/cpuinfo') as f:
            flags = f.read().split()
    except OSError:
        return False
    return 'vmx' in flags or 'svm' in flags or os.uname().machine == 'aarch64'


class SerialWatch:
    """Reads a machine's serial log as it grows, for the first match of a pattern."""

    def __init__(self, machine, pattern, period=0.05):
        self.pattern = re.compile(pattern)
        self.seen_at = None
        self._machine = machine
        self._period = period
        self._found = threading.Event()
        threading.Thread(target=self._watch, daemon=True).start()

    def _watch(self):
        m = self._machine
        while m.running():
            t = m.elapsed()
            if self.pattern.search(m.serial_text()):
                self.seen_at = t
                self._found.set()
                return
            time.sleep(self._period)

    def wait(self, timeout):
        """Whether the pattern showed within the seconds."""
        return self._found.wait(timeout)


class Machine:
    def __init__(self, work, image_dir, disk, share, arch='amd64', name='box', cmdline=None):
        self.work = work
        self.image_dir = image_dir
        self.disk = disk
        self.share = share
        self.arch = arch
        self.name = name
        self.cmdline = cmdline
        self.proc = None
        self.qmp = None
        self.agent = None
        self.started = None
        self.shots = 0
        # The panel's size in pixels (QEMU's display): a scenario may set another before start().
        self.panel = (WIDTH, HEIGHT)
        os.makedirs(work, exist_ok=True)
        self.serial_log = os.path.join(work, '%s-serial.log' % name)

    def serial_port(self):
        """The guest's name of the serial console (the virt board's is a PL011)."""
        return 'ttyAMA0' if self.arch == 'arm64' else 'ttyS0'

    def argv(self):
        accel = 'kvm' if kvm_usable() else 'tcg,thread=multi'
        append = self.cmdline or 'root=LABEL=tavra-root rw console=%s console=tty0' % self.serial_port()
        qmp = os.path.join(self.work, '%s-qmp.sock' % self.name)
        agent = os.path.join(self.work, '%s-agent.sock' % self.name)
        for p in (qmp, agent):
            if os.path.exists(p):
                os.unlink(p)
        if self.arch == 'arm64':
            # Under TCG a plain Cortex-A72: "max" adds pointer authentication and SVE, whose
            # emulation slows the whole boot several times over.
            prog = ['qemu-system-aarch64', '-M', 'virt', '-cpu', 'cortex-a72' if 'kvm' not in accel else 'host']
            display = ['-device', 'virtio-gpu-pci,xres=%d,yres=%d' % self.panel]
            usb = ['-device', 'qemu-xhci,id=xhci']
        else:
            prog = ['qemu-system-x86_64', '-M', 'pc']
            display = ['-vga', 'none', '-device', 'VGA,edid=on,xres=%d,yres=%d' % self.panel]
            usb = ['-device', 'qemu-xhci,id=xhci']
        return prog + [
            '-accel', accel, '-smp', '2', '-m', '2048', '-nic', 'none', '-display', 'none',
            '-kernel', os.path.join(self.image_dir, 'vmlinuz'),
            '-initrd', os.path.join(self.image_dir, 'initrd.img'),
            '-append', append,
            # discard=unmap: a trim in the guest frees the overlay's clusters, as a flash that honours
            # discard does (the factory reset trims).
            '-drive', 'file=%s,format=qcow2,if=virtio,cache=unsafe,discard=unmap' % self.disk,
            '-serial', 'file:%s' % self.serial_log,
            '-qmp', 'unix:%s,server=on,wait=off' % qmp,
            '-device', 'virtio-serial-pci',
            '-chardev', 'socket,id=agent,path=%s,server=on,wait=off' % agent,
            '-device', 'virtserialport,chardev=agent,name=org.tavra.box',
            '-virtfs', 'local,path=%s,mount_tag=box,security_model=none,readonly=on' % self.share,
            '-rtc', 'base=utc',
        ] + display + usb, qmp, agent

    def start(self):
        argv, qmp, agent = self.argv()
        if os.path.exists(self.serial_log):
            os.unlink(self.serial_log)
        self.log = open(os.path.join(self.work, '%s-qemu.log' % self.name), 'ab')
        self.started = time.monotonic()
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.qmp = Qmp(qmp)
        self.agent = Agent(agent)
        self.agent.connect()

    def elapsed(self):
        return time.monotonic() - self.started

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_agent(self, timeout=600):
        """Until the agent answers (the guest has booted far enough to run it)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.running():
                raise BoxError('QEMU ended before the agent answered (exit %s)' % self.proc.returncode)
            try:
                return self.agent.request('ping', timeout=3)
            except BoxError:
                continue
        raise BoxError('the guest agent did not answer in %s s' % timeout)

    def sh(self, cmd, timeout=120, check=True):
        answer = self.agent.request('sh', timeout=timeout + 30, cmd=cmd, limit=timeout)
        if check and answer['rc'] != 0:
            raise BoxError('in the guest, `%s` exited %s:\n%s' % (cmd, answer['rc'], answer['out'][-3000:]))
        return answer['out'] if check else (answer['rc'], answer['out'])

    def _touch(self, x, y):
        """Panel pixels in the touch controller's range (WIDTH x HEIGHT, whatever the panel): as
        on a board, libinput scales the controller's range onto the screen."""
        return (int(round(x * WIDTH / self.panel[0])), int(round(y * HEIGHT / self.panel[1])))

    def tap(self, x, y, hold=0.08):
        x, y = self._touch(x, y)
        self.agent.request('tap', x=x, y=y, hold=hold)

    def swipe(self, x1, y1, x2, y2, seconds=0.3):
        x1, y1 = self._touch(x1, y1)
        x2, y2 = self._touch(x2, y2)
        self.agent.request('swipe', x1=x1, y1=y1, x2=x2, y2=y2, seconds=seconds)

    def screendump(self, label='screen'):
        self.shots += 1
        path = os.path.join(self.work, '%s-%03d-%s.ppm' % (self.name, self.shots, label))
        self.qmp.command('screendump', filename=path)
        return Image(path)

    def watch_serial(self, pattern):
        """A watch on the serial console from now on: when the pattern (a regular expression)
        first shows there, in seconds since QEMU started, seen from the host. The console's log
        has no times of its own, so it is read as it grows."""
        return SerialWatch(self, pattern)

    def guest_clock_offset(self):
        """Seconds since QEMU started at the guest's clock's zero (its boot), from one answer of
        the agent: a guest time plus this is a time since QEMU started."""
        before = self.elapsed()
        uptime = self.agent.request('ping', timeout=10)['uptime']
        return (before + self.elapsed()) / 2 - uptime

    def serial_text(self):
        try:
            with open(self.serial_log, 'rb') as f:
                return f.read().decode('utf-8', 'replace')
        except OSError:
            return ''

    def journal(self, lines=40, unit=None):
        what = '-u %s' % unit if unit else ''
        try:
            return self.sh('journalctl -b --no-pager -o short-monotonic -n %d %s' % (lines, what),
                           timeout=30)
        except BoxError as e:
            return '(no journal: %s)' % e

    def wait_exit(self, timeout):
        try:
            self.proc.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        """The power cord: QEMU ends at once, nothing in the guest is told."""
        if self.running():
            self.proc.kill()
            self.proc.wait()

    def stop(self, timeout=120):
        if not self.running():
            return
        try:
            self.qmp.command('system_powerdown', timeout=10)
        except BoxError:
            pass
        if not self.wait_exit(timeout):
            self.kill()


# --- The share: what each run gives the guest ----------------------------------------------------

# The guest's scripts and units each run brings (the image's own files are in guest/).
SHARE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'share')
REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'repo.sh')


def prepare_share(share, deb, devsim):
    """The files the guest reads from the host (a read-only 9p share): the package, a newer
    build of it for the upgrade and a signed repository of that one, the simulated connectivity
    manager and the guest's scripts."""
    os.makedirs(share)
    shutil.copy(deb, os.path.join(share, 'tavra-shell.deb'))
    shutil.copy(devsim, os.path.join(share, 'tavra-devsim'))
    for f in os.listdir(SHARE):
        shutil.copy(os.path.join(SHARE, f), share)
    # The same build as a later version, as the maker's repository would serve the next one.
    unpacked = os.path.join(share, '.new')
    subprocess.run(['dpkg-deb', '-R', deb, unpacked], check=True)
    control = os.path.join(unpacked, 'DEBIAN', 'control')
    with open(control) as f:
        lines = f.read().splitlines()
    lines = [l + '+box1' if l.startswith('Version: ') else l for l in lines]
    with open(control, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    new = os.path.join(share, 'tavra-shell-new.deb')
    subprocess.run(['dpkg-deb', '-b', '-Zxz', unpacked, new], check=True, stdout=subprocess.DEVNULL)
    shutil.rmtree(unpacked)
    # The maker's signed repository serving it, which the devices' unattended upgrades read (over
    # this share: the box has no network to the host).
    subprocess.run([REPO, '--out', os.path.join(share, 'repo'), new], check=True, stdout=subprocess.DEVNULL)


# --- What the panel shows ------------------------------------------------------------------------

def look(m, label):
    """One screendump and its kind; early in a boot the display may not exist yet."""
    try:
        shot = m.screendump(label)
    except BoxError:
        return None, 'none'
    return shot, shot.kind()


def keep(shot, why):
    """A screen worth showing in a report, as PNG."""
    png = shot.save_png(shot.path[:-4] + '-' + why + '.png')
    return png


def drop(shot):
    if shot is not None and os.path.exists(shot.path):
        os.unlink(shot.path)


def difference(a, b, step=8):
    """Share of sampled pixels that differ between two screens."""
    if a is None or b is None or a.width != b.width:
        return 1.0
    diff = total = 0
    for y in range(0, a.height, step):
        for x in range(0, a.width, step):
            total += 1
            if a.pixel(x, y) != b.pixel(x, y):
                diff += 1
    return diff / total


def find_text(m, word, label='find'):
    """Where a word stands on the panel now (its centre), or None."""
    shot, kind = look(m, label)
    if shot is None:
        return None
    png = shot.save_png(shot.path[:-4] + '.png')
    try:
        for text, x, y, w, h in ocr_words(png):
            if text.strip('.,:;!').lower() == word.lower():
                return x + w // 2, y + h // 2
    finally:
        drop(shot)
        os.unlink(png)
    return None


def screen_says(m, phrases, seconds):
    """Whether any of the phrases shows on the panel within the seconds (OCR, lower case)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        shot, _ = look(m, 'says')
        png = shot.save_png(shot.path[:-4] + '.png')
        words = ' '.join(ocr(png).split())
        drop(shot)
        for phrase in phrases:
            if phrase in words:
                return png, words
        os.unlink(png)
        time.sleep(0.5)
    return None, words


# --- The shell's unit and the guest's clock ------------------------------------------------------

def unit_state(m):
    out = m.sh('systemctl show tavra-shell.service -p ActiveState -p SubState -p MainPID -p NRestarts '
               '-p WatchdogUSec -p WatchdogTimestampMonotonic -p ExecMainStatus', timeout=30)
    return dict(line.split('=', 1) for line in out.splitlines() if '=' in line)


def wait_unit(m, pred, timeout, what):
    deadline = time.monotonic() + timeout
    state = {}
    while time.monotonic() < deadline:
        try:
            state = unit_state(m)
            if pred(state):
                return state
        except BoxError:
            pass
        time.sleep(1)
    raise BoxError('%s: not within %d s (unit: %s)' % (what, timeout, state))


def guest_now(m):
    return float(m.sh('date +%s.%N', timeout=30))
