// ostrel: the command-line RAID configuration tool.
#include "messages.h"
#include "option_parser.h"
#include "session.h"
#include "standard_streams.h"
#include "tool_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Opens the library on the local controllers and connects the first machine;
// false after the start-up message.
bool StartUp(CSession& session, ToolRun& run)
{
    if (session.Init(0) != 1 || session.EnumTransports() != 1 || session.transports.count < 1) {
        Emit("Error: Initialization failed ! (Device driver not loaded ?)\n");
        return false;
    }
    CTransport& transport = session.transports[0];
    transport.EnumHostSystems(nullptr);
    if (transport.machines.count < 1)
        return true;
    run.machine = &transport.machines[0];
    run.machine->Connect();
    if (run.machine->busyController >= 0) {
        // A controller another program kept busy is no missing controller.
        Emit("ERROR: Controller %d is busy with another program's request. Please try again.\n",
             run.machine->busyController);
        return false;
    }
    run.controllerCount = run.machine->controllers.count;
    if (run.controllerCount == 0) {
        Emit("No Controller Found !\n");
        return false;
    }
    return true;
}

// Ends the run with `code` once standard output is written out: a table,
// help text or message lost on a full disk, a closed output or a pipe
// whose reader has gone fails the run. A lost message cannot be told.
[[noreturn]] void Finish(int code)
{
    const bool flushed = std::fflush(stdout) == 0;
    const int error = flushed ? EIO : errno;  // an earlier write failed: its errno is gone
    if (!flushed || std::ferror(stdout)) {
        Emit("ERROR: Could not write the output: %s\n", std::strerror(error));
        code = 1;
    }
    if (std::ferror(stderr))
        code = 1;
    std::exit(code);
}

bool AnyCommandAsked(const OptionsRecord& o)
{
    for (const ToolCommand* command : ToolCommands())
        if (o.*command->flag)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    ctl_prepare_standard_streams();
    // The model's objects live until the process ends.
    static CSession session;
    static OptionsRecord options;

    if (getuid() != 0) {
        Emit("You must be super user to run this program.\n");
        Finish(1);
    }
    if (ParseOptions(options, argc, argv) != 0)
        Finish(1);
    SetMessagesQuiet(options.quiet == 1);
    for (const std::string& line : options.ignored)
        Emit("%s", line.c_str());
    if (options.help == 1)
        Finish(0);

    ToolRun run{options};
    if (!StartUp(session, run))
        Finish(1);
    if (AnyCommandAsked(options) && (options.CTR < -1 || options.CTR >= run.controllerCount)) {
        Emit("ERROR: Specified controller not found\n");
        Finish(1);
    }
    if (options.force)
        g_force = {true, true, true};

    for (const ToolCommand* command : ToolCommands())
        if (options.*command->flag && command->run(run) != 0)
            Finish(1);
    Finish(0);
}
