"""The reference image a maker writes to a board: the disk `./dev image` writes and every scenario
boots under its test parts, booted here without them (no agent, no test networks, no simulated
connectivity manager: the maker's service is not there either), as it is written to a board. With
no agent in it the host sees only the panel: the shell's first frame, the home screen upright, and
nothing but the shell after it."""
import json
import os
import re
import subprocess
import time

from box import Machine, ocr
from steps import keep, wait_first_frame, watch_only_shell

ORDER = 90

WEEKDAYS = ('monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday')
# The root partition's type in the discoverable partitions' list, by architecture.
ROOT_TYPES = {'amd64': '4f68bce3-e8cd-4db1-96e7-fbcaf984b709', 'arm64': 'b921b045-1df0-41c3-af44-4c6f280d3fae'}


def partitions(disk):
    """The disk's partitions as sfdisk reads them from the file: (None, []) without a table."""
    done = subprocess.run(['sfdisk', '--json', disk], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        return None, []
    table = json.loads(done.stdout)['partitiontable']
    return table['label'], table['partitions']


def image(ctx):
    out = ctx.image_dir
    ctx.step('the reference image: a GPT disk, its root partition tavra-root, the package and no test parts')
    label, parts = partitions(os.path.join(out, 'disk.img'))
    assert label == 'gpt' and len(parts) == 1, 'the disk is %s with %d partitions' % (label, len(parts))
    root = parts[0]
    assert root.get('name') == 'tavra-root' and root['type'].lower() == ROOT_TYPES[ctx.arch], \
        'the partition is %s' % root
    with open(os.path.join(out, 'packages.txt')) as f:
        packages = {line.split()[0] for line in f if line.strip()}
    assert 'tavra-shell' in packages, 'the package is not in the reference image'
    test_parts = packages & {'hostapd', 'dnsmasq-base'}
    assert not test_parts, 'the reference image holds test parts: %s' % ', '.join(sorted(test_parts))
    ctx.step('the other scenarios boot this same disk, under their overlay')
    chain = json.loads(subprocess.run(['qemu-img', 'info', '--output=json', '--backing-chain', ctx.installed],
                                      check=True, stdout=subprocess.PIPE).stdout)
    base = chain[-1]
    assert os.path.realpath(base['filename']) == os.path.realpath(os.path.join(out, 'disk.img')) and \
        base['format'] == 'raw', 'the scenarios boot %s, not the reference image' % base['filename']
    ctx.step('the image boots to the shell\'s first frame')
    disk = os.path.join(ctx.work, 'image.qcow2')
    subprocess.run(['qemu-img', 'create', '-q', '-f', 'qcow2', '-b', os.path.join(out, 'disk.img'), '-F', 'raw',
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
