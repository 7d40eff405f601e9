// What a program does first, before it opens any controller file: its
// standard descriptors are there, and no write to a reader that has gone
// away ends it.
#pragma once

// Opens each of the descriptors 0, 1 and 2 that is missing on the null
// device, so that no file the program opens later (a controller's file,
// the owner description of its configuration access) takes a standard
// number and receives what the program writes there. Standard input opens
// for writing only and the outputs for reading only: the program's own
// reads and writes there fail with EBADF as they did on the missing
// descriptor, so an output that cannot be written is still noticed.
// Then ignores SIGPIPE: a write to a closed pipe or socket fails with
// EPIPE and the program goes on to give back what it holds.
void ctl_prepare_standard_streams();
