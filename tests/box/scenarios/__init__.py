"""The box's scenarios, collected from the files of this folder: each file is one topic and
declares

    SCENARIOS = {name: (function, None or why it is expected to fail)}
    ORDER = 10                  where its scenarios come in a run (files without one come last)
    NOT_BY_DEFAULT = {name}     run only when named
    DEFAULT_FOR_ARCH = {arch: [name]}  the default run on that architecture (lists add up)

A new file is picked up as it is: nothing here names the files. Each scenario gets a fresh
machine on a clean overlay of the installed system and raises (BoxError or AssertionError) with
what it saw when the device does not behave."""
import importlib
import pkgutil

from box import prepare_share  # noqa: F401  (run.py's way to the share)

SCENARIOS = {}
NOT_BY_DEFAULT = set()
DEFAULT_FOR_ARCH = {}


def _collect():
    modules = [importlib.import_module('%s.%s' % (__name__, info.name))
               for info in pkgutil.iter_modules(__path__) if not info.name.startswith('_')]
    modules.sort(key=lambda mod: (getattr(mod, 'ORDER', 1000), mod.__name__))
    for mod in modules:
        for name, entry in getattr(mod, 'SCENARIOS', {}).items():
            if name in SCENARIOS:
                raise ImportError('box scenario %s is declared twice (%s and %s)'
                                  % (name, SCENARIOS[name][0].__module__, mod.__name__))
            SCENARIOS[name] = entry
        NOT_BY_DEFAULT.update(getattr(mod, 'NOT_BY_DEFAULT', ()))
        for arch, names in getattr(mod, 'DEFAULT_FOR_ARCH', {}).items():
            DEFAULT_FOR_ARCH.setdefault(arch, []).extend(names)
    unknown = (NOT_BY_DEFAULT | {n for names in DEFAULT_FOR_ARCH.values() for n in names}) - set(SCENARIOS)
    if unknown:
        raise ImportError('box scenarios named but not declared: %s' % ', '.join(sorted(unknown)))


_collect()
