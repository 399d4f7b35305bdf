"""The package's life on the device: an upgrade while the shell runs, the purge, and a power cut
while the schedule is written."""
import time

from steps import (boot_to_shell, close_popup, open_survey, provision_settings, purge_leaves_nothing,
                   schedule_after_power_cut, settings_hash, shell_restarted_on_new_binary, start_protocol,
                   upgrade_package)

ORDER = 30


def upgrade(ctx):
    m = ctx.machine_for('upgrade')
    ctx.step('boot to the shell')
    old_pid = boot_to_shell(ctx, m)['MainPID']
    before = provision_settings(m)
    ctx.step('apt-get -y install of a newer package while the shell runs')
    upgrade_package(m)
    ctx.step('settings kept, the shell restarted on the new binary')
    assert settings_hash(m) == before, 'the settings changed'
    shell_restarted_on_new_binary(m, old_pid)
    ctx.step('apt-get purge')
    purge_leaves_nothing(m)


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
    'powercut': (power_cut, None),
}
