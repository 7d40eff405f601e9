// The Used column of controller 0's first four disks (SCSI-A-0 to SCSI-A-3),
// or of its first `disks`, as `ostrel -s -CTR:0` shows it, joined by '|':
// "Drive 0|Free|Free|Free".
#pragma once

#include "sim_mount.h"
#include "tool_process.h"

#include <string>

inline std::string UsedColumn(const SimMount& sim, int disks = 4)
{
    const ToolResult s = RunTool({"-s", "-CTR:0"}, sim.root());
    std::string used;
    for (int k = 0; k < disks; ++k) {
        const std::string row = "SCSI-A-" + std::to_string(k) + "\t0\t";
        const size_t at = s.out.find(row);
        if (at == std::string::npos)
            return "no row " + row + " in:\n" + s.out;
        const size_t from = at + row.size();
        used += (k > 0 ? "|" : "") + s.out.substr(from, s.out.find('\t', from) - from);
    }
    return used;
}
