// The part of a command that must not be cut short: a change to the
// controller's configuration from taking its access until the access is
// given back, or a firmware update. Meanwhile the signals that ask the tool
// to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT) wait; when the part is over the
// tool ends as the signal asked. Outside such a part they end it at once.
// A signal the tool was started ignoring (nohup, a background job of a
// script) stays ignored throughout.
#pragma once

#include "signal_hold.h"

class HeldSignals {
public:
    // Holds the signals; `what` names the part in the line that ends the tool
    // ("configuration change").
    explicit HeldSignals(const char* what) : what_(what) {}
    // A signal that arrived meanwhile ends the tool here, after a line that
    // names it; without one the signals are let go.
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    const char* what_;
    CSignalHold hold_;
};
