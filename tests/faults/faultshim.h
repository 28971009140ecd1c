// The fault shim: a library that stands between the program and the C
// library's file calls and makes chosen ones fail, for the tests. It is
// linked into the fault tests' own program and put in front of the console
// program with LD_PRELOAD.
//
// Rules come from the environment variable ZOLT_FAULTS, read at the first
// call, or from zolt_faults_set; rules are separated by ';':
//
//   read:TEXT:N:ERR       reads of a file whose opened path contains TEXT
//                         give its first N bytes, then fail with ERR
//   write:TEXT:N:ERR      writes to a file opened for writing under a path
//                         containing TEXT take N bytes, then fail with ERR
//                         (a file without a name is opened by its folder)
//   close:TEXT:ERR        closes of a file opened under a path containing
//                         TEXT close it and report ERR
//   tmpfile:TEXT:ERR      O_TMPFILE opens of a folder containing TEXT fail
//   renameat2:TEXT:ERR    renameat2 to a path containing TEXT fails
//   link:TEXT:ERR         link and linkat to a path containing TEXT fail
//   plant:TEXT:PATH[:TO]  at the first write to a file under TEXT, a file
//                         (or a link to TO) appears at PATH, as if another
//                         program made it
//   kill:TEXT             at the first write to a file under TEXT, the
//                         program is killed (SIGKILL)
//
// ERR is a name: EIO, ENOSPC, EFBIG, EINVAL, EPERM, EOPNOTSUPP, EXDEV.
#pragma once

extern "C" {
// Replaces the rules (an empty text: none); counts of bytes start again.
void zolt_faults_set(const char* rules);
}
