"""The reference image a maker starts from: the box's recipe without its test parts (no agent, no
test networks), the package installed and enabled, booted as it is written to a board. With no
agent in it the host sees only the panel: the shell's first frame, the home screen upright, and
nothing but the shell after it."""
import os
import re
import subprocess
import time

from box import Machine, ocr
from steps import keep, wait_first_frame, watch_only_shell

ORDER = 90

WEEKDAYS = ('monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday')
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def reference_image(ctx):
    out = os.path.join(ctx.work, 'reference')
    began = time.monotonic()
    # The simulated connectivity manager stands in for the maker's service, as the box's own.
    subprocess.run([os.path.join(HERE, 'image.sh'), '--reference', out, '--simulator',
                    os.path.join(ctx.share, 'tavra-devsim'), os.path.join(ctx.share, 'tavra-shell.deb')],
                   check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, TAVRA_BOX_ARCH=ctx.arch))
    ctx.figure('reference image built in %.0f s' % (time.monotonic() - began))
    return out


def image(ctx):
    ctx.step('the reference image, from the recipe without its test parts')
    out = reference_image(ctx)
    with open(os.path.join(out, 'packages.txt')) as f:
        packages = {line.split()[0] for line in f if line.strip()}
    assert 'tavra-shell' in packages, 'the package is not in the reference image'
    test_parts = packages & {'hostapd', 'dnsmasq-base'}
    assert not test_parts, 'the reference image holds test parts: %s' % ', '.join(sorted(test_parts))
    ctx.step('the image boots to the shell\'s first frame')
    disk = os.path.join(ctx.work, 'image.qcow2')
    subprocess.run(['qemu-img', 'create', '-q', '-f', 'qcow2', '-b', os.path.join(out, 'root.img'), '-F', 'raw',
                    disk], check=True)
    m = ctx.machine = Machine(os.path.join(ctx.work, 'image'), out, disk, ctx.share, ctx.arch, name='image')
    m.start()
    first, shot = wait_first_frame(ctx, m)
    ctx.figure('reference image: the shell\'s first frame %.1f s after power-on' % first)
    ctx.step('only the shell on the panel after it; the home screen reads')
    watch_only_shell(ctx, m, 10, what='on the reference image, after the first frame')
    deadline = time.monotonic() + 60
    words = ''
    while time.monotonic() < deadline:
        shot = m.screendump('home')
        png = keep(shot, 'home')
        words = ' '.join(ocr(png).split())
        # The clock and the weekday are white on the home screen; the dim captions do not read.
        if re.search(r'\b\d\d:\d\d\b', words) and any(day in words for day in WEEKDAYS):
            return
        time.sleep(2)
    raise AssertionError('the home screen does not read on the reference image (%s): %s' % (png, words[:300]))


SCENARIOS = {
    'image': (image, None),
}
