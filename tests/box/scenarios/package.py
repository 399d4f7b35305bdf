"""The package's life on the device: unattended upgrades from the maker's signed repository while
the shell runs (and a power cut in the middle of one), the purge, and a power cut while the
schedule is written."""
import time

from box import BoxError, drop, look, wait_unit
from steps import (boot_to_shell, close_popup, console_failure, open_survey, provision_settings,
                   purge_leaves_nothing, schedule_after_power_cut, settings_hash, shell_restarted_on_new_binary,
                   start_protocol, wait_first_frame, watch_only_shell)

ORDER = 30

NEW_SUFFIX = '+box1'
FREEZE_MARK = '/run/box-unpack-frozen'


def add_repository(ctx, m):
    """The maker's repository in the device's sources, with its key; its lists read as the daily
    job reads them. The repository's newer build is then apt's candidate."""
    ctx.step('the maker\'s signed repository in the sources; the daily lists job reads it')
    m.sh('bash /mnt/box/repository.sh', timeout=30)
    m.sh('systemctl start apt-daily.service', timeout=300)
    policy = m.sh('apt-cache policy tavra-shell', timeout=30)
    assert NEW_SUFFIX in policy.split('Candidate:')[1].split('\n')[0], \
        'the repository\'s newer build is not the candidate:\n' + policy


def forged_repository_refused(ctx, m):
    """The same repository with its signature stripped and a build it never published: apt
    refuses it, so that build never reaches the device."""
    ctx.step('a copy of the repository, unsigned and serving a forged build, is refused')
    out = m.sh('bash /mnt/box/forged-repository.sh', timeout=120)
    update, policy = out.split('--- candidates', 1)
    assert '.forged' not in policy, \
        'apt took the forged build from an unsigned repository:\n' + out
    assert 'not signed' in update, 'apt did not say the forged repository is unsigned:\n' + update


def package_state(m):
    """dpkg's state and version of the shell's package, e.g. ('ii', '0.1.2+git…')."""
    out = m.sh("dpkg-query -W -f '${db:Status-Abbrev}|${Version}' tavra-shell", timeout=30)
    status, version = out.split('|', 1)
    return status.strip(), version.strip()


def watch_off_panel(ctx, m, done, timeout):
    """Screens until done() holds: the seconds the panel did not show the shell (a console on it
    fails the step at once). done() is asked every few seconds."""
    off = 0.0
    last = m.elapsed()
    deadline = last + timeout
    next_check = 0.0
    while m.elapsed() < deadline:
        shot, kind = look(m, 'upgrade')
        now = m.elapsed()
        if kind == 'console':
            raise console_failure(shot, 'during the upgrade')
        if kind != 'shell':
            off += now - last
        last = now
        drop(shot)
        if now >= next_check:
            next_check = now + 2
            if done():
                return off
        time.sleep(0.2)
    raise BoxError('the unattended upgrade did not end within %d s' % timeout)


def unattended_run(ctx, m, what):
    """The daily upgrade job (apt-daily-upgrade.service: unattended-upgrade), started as its timer
    starts it, watched on the panel to its end: the shell's seconds off the panel. A run its timer
    started at boot (Persistent=) is watched to its end first."""
    ctx.step(what)
    show = 'systemctl show -p ActiveState -p ExecMainStartTimestampMonotonic apt-daily-upgrade.service'

    def job():
        return dict(line.split('=', 1) for line in m.sh(show, timeout=30).splitlines() if '=' in line)

    def idle():
        return job()['ActiveState'] in ('inactive', 'failed')
    off = 0.0
    if not idle():
        off += watch_off_panel(ctx, m, idle, 900)
    before = job()['ExecMainStartTimestampMonotonic']
    m.sh('systemctl start --no-block apt-daily-upgrade.service', timeout=30)

    def finished():
        # A oneshot job is "activating" while it runs: done once this start of it has ended.
        now = job()
        return now['ExecMainStartTimestampMonotonic'] != before and now['ActiveState'] in ('inactive', 'failed')
    return off + watch_off_panel(ctx, m, finished, 900)


def upgraded(m, old_pid):
    """The newer build installed and configured, by unattended-upgrades; the shell on it."""
    status, version = package_state(m)
    log = m.sh('cat /var/log/unattended-upgrades/unattended-upgrades.log 2>/dev/null || true', timeout=30)
    assert status == 'ii' and version.endswith(NEW_SUFFIX), \
        'after the unattended run the package is %s %s; its log:\n%s' % (status, version, log[-2000:])
    assert 'tavra-shell' in log, 'unattended-upgrades\' log does not name the package:\n' + log[-2000:]
    shell_restarted_on_new_binary(m, old_pid)


def upgrade(ctx):
    m = ctx.machine_for('upgrade')
    ctx.step('boot to the shell')
    old_pid = boot_to_shell(ctx, m)['MainPID']
    before = provision_settings(m)
    add_repository(ctx, m)
    forged_repository_refused(ctx, m)
    off = unattended_run(ctx, m, 'unattended-upgrades installs the newer build while the shell runs')
    ctx.figure('unattended upgrade: the shell off the panel for %.1f s' % off)
    ctx.step('settings kept, the shell restarted on the new binary')
    upgraded(m, old_pid)
    assert settings_hash(m) == before, 'the settings changed'
    ctx.step('apt-get purge')
    purge_leaves_nothing(m)


def upgrade_power_cut(ctx):
    m = ctx.machine_for('upgrade-powercut')
    ctx.step('boot to the shell')
    boot_to_shell(ctx, m)
    before = provision_settings(m)
    add_repository(ctx, m)
    ctx.step('the power is cut while dpkg unpacks the newer build')
    m.sh('systemd-run --unit=box-freeze /usr/bin/python3 /mnt/box/freeze-at-unpack.py tavra-shell %s'
         % FREEZE_MARK, timeout=30)
    m.sh('systemctl start --no-block apt-daily-upgrade.service', timeout=30)
    m.sh('for i in $(seq 3000); do [ -e %s ] && exit 0; sleep 0.1; done; exit 1' % FREEZE_MARK, timeout=330)
    frozen = m.sh('cat %s' % FREEZE_MARK, timeout=30).strip()
    m.kill()
    cut = time.monotonic()
    ctx.figure('power cut with dpkg stopped inside the unpack (%s)' % frozen)

    ctx.step('the next boot: the shell on the panel, never a console')
    m = ctx.machine_for_disk(m, 'upgrade-powercut-after')
    m.start()
    first, _ = wait_first_frame(ctx, m)
    watch_only_shell(ctx, m, 10, what='after the boot that followed the power cut,')
    m.wait_agent()
    state = wait_unit(m, lambda s: s.get('ActiveState') == 'active', 300, 'the shell active')
    status, version = package_state(m)
    exe = m.sh('readlink /proc/%s/exe' % state['MainPID'], timeout=30).strip()
    assert exe == '/usr/bin/tavra-shell', 'after the cut the shell runs %s' % exe
    ctx.figure('after the cut: the package %s %s; the shell\'s first frame %.1f s after the power came back '
               '(%.1f s after the cut, the restart of the box included)'
               % (status, version, first, m.started + first - cut))

    off = unattended_run(ctx, m, 'the next unattended run completes the upgrade')
    ctx.figure('the completing unattended run: the shell off the panel for %.1f s' % off)
    upgraded(m, state['MainPID'])
    assert settings_hash(m) == before, 'the settings changed'
    rc, audit = m.sh('dpkg --audit', timeout=60, check=False)
    assert rc == 0 and not audit.strip(), 'dpkg --audit after the completing run:\n' + audit


def power_cut(ctx):
    m = ctx.machine_for('powercut')
    ctx.step('boot to the shell, start the protocol, start the survey')
    boot_to_shell(ctx, m)
    start_protocol(ctx, m)
    time.sleep(2)
    close_popup(m)
    open_survey(m)
    ctx.step('the power is cut while the survey\'s start writes the schedule')
    m.kill()
    ctx.step('the next boot')
    m = ctx.machine_for_disk(m, 'powercut-after')
    boot_to_shell(ctx, m)
    ctx.step('the schedule is valid JSON')
    survey_at, now = schedule_after_power_cut(m)
    ctx.step('the unfinished survey is due')
    assert survey_at != 'None' and int(survey_at) <= int(now), \
        'the survey is not due after a power cut mid-survey (survey_at %s, now %s)' % (survey_at, now)


SCENARIOS = {
    'upgrade': (upgrade, None),
    'upgrade-powercut': (upgrade_power_cut, None),
    'powercut': (power_cut, None),
}
# A power cut inside dpkg's unpack: about 3 minutes, beyond what a 2-core machine's chain has room
# for; run when named (it checks the image's resume of an interrupted dpkg, which changes only with
# the image's recipe).
NOT_BY_DEFAULT = {'upgrade-powercut'}
