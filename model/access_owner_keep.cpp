/*
 * Holds the calling thread's owner keep on the controller for this object's lifetime; a negative
 * controller index keeps nothing.
 */
#include "access_owner_keep.h"

#include "access_owner.h"
#include "controller.h"

AccessOwnerKeep::AccessOwnerKeep(const CController& controller) : controller_(controller.index)
{
    if (controller_ >= 0)
        ctl_current_owner().keep(static_cast<uint16_t>(controller_));
}

AccessOwnerKeep::~AccessOwnerKeep()
{
    if (controller_ >= 0)
        ctl_current_owner().stopKeeping(static_cast<uint16_t>(controller_));
}
