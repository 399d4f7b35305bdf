#pragma once

#include <QString>

// This boot's identity (/proc/sys/kernel/random/boot_id), read once; empty where it cannot be
// read. A monotonic reading noted in one boot means nothing in another: stored notes carry it.
QString bootId();
