// The scenario of the tests that run ostrel beside other programs: controller
// 0 (firmware of the "new" profile, host drive locks) with four SCSI disks,
// in the emulator's strict mode: a change sent without configuration access
// shows as a fault line in kzmsim/state.
#pragma once

#include <string>

inline const std::string kStrictFourDisks = R"({"controllers": [{"entry": 0, "strict": true,
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}]}]}]})";

// The same controller with six SCSI disks, for the hot-spare types (10H
// takes five).
inline const std::string kStrictSixDisks = R"({"controllers": [{"entry": 0, "strict": true,
  "channels": [{"kind": 2, "devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}, {"target": 4},
                                       {"target": 5}]}]}]})";
