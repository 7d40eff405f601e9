// External commands: the executeuser looked up at start-up, and for each
// event the expanded execute line, queued and started in order at a paced
// rate by a thread of its own, a bounded number at once, run by the shell in
// a child process that takes the executeuser's groups and ids, waited for by
// a detached thread.
#pragma once

#include "ctl_driver_records.h"

// Reads the local host name, looks the executeuser up and starts the thread
// that starts the commands; -1 (logged) when the executeuser is unknown.
int exec_init();
// Stops starting commands (those still waiting are logged as not started),
// then waits a few seconds for the commands running, logging their results;
// those still running then are named in one record and left alone. 0.
int exec_exit();
// True while an execute line is configured and no user switch has failed.
bool commands_enabled();
// Expands the execute line for the event and queues its command, to start
// 100 ms after the one before it, once fewer than the bound run. 0, or -1
// (logged) when it is not queued: no thread to start it, or the queue
// already holds its limit.
int run_external_command(const EventRecord& event);
// Body of a command's detached thread: runs the started command, an entry
// the queue owns, logs its result and takes the entry off the queue.
void* exec_thread(void* command);
// The severity name of an event's severity word ("warning" outside 0..2).
const char* severity_name(uint32_t severity);
