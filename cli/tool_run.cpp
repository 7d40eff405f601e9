/*
 * Defines the force switches -f sets and resolves the run's chosen controller.
 */
#include "tool_run.h"

#include "messages.h"

ForceSwitches g_force;

CController* RequireController(ToolRun& run)
{
    if (run.options.CTR < 0) {
        Emit("ERROR: You need to specify the controller\n");
        return nullptr;
    }
    return &run.Controller(run.options.CTR);
}
