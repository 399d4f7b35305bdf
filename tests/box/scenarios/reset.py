"""The reset between patients: nothing of one patient reaches the next."""
from box import wait_unit
from steps import boot_to_shell, nothing_of_patient_left, patient_data, reset_device

ORDER = 50


def reset(ctx):
    m = ctx.machine_for('reset')
    ctx.step('boot to the shell; a patient\'s data: a started protocol, a Wi-Fi profile, the journal')
    boot_to_shell(ctx, m)
    patient_data(ctx, m)
    ctx.step('tavra-shell-reset --yes')
    reset_device(m)
    ctx.step('nothing of the patient is left: schedule, profiles, journal lines; the settings are')
    old = nothing_of_patient_left(m)
    ctx.step('the shell runs again')
    wait_unit(m, lambda s: s.get('ActiveState') == 'active', 120, 'the shell active after the reset')
    assert old in ('0', '1'), 'the journal still holds the earlier run\'s lines (%s)' % old


SCENARIOS = {
    'reset': (reset, None),
}
