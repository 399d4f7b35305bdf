#!/usr/bin/python3
'''Runs a command with writable-and-executable memory refused by the kernel (PR_SET_MDWE), as
MemoryDenyWriteExecute=yes refuses it to the service. Kernels before 6.3 lack it: the command
then runs without, and a line says so.'''
import ctypes
import os
import sys

PR_SET_MDWE = 65
PR_MDWE_REFUSE_EXEC_GAIN = 1

libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0:
    print('no-write-execute: this kernel cannot refuse W+X memory; running without',
          file=sys.stderr)
os.execv(sys.argv[1], sys.argv[1:])
