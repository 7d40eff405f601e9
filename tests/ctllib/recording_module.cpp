// Recording test module.
#include "recording_module.h"

#include "local_module.h"

#include <cstring>

namespace {

// recording(), recordingReset() and every callback the entry hands out share this one state; it
// outlives each test, so tests reset it between uses.
RecordingModule g_module;

CtlResult recList(InterfaceRecord* records, int* count)
{
    // Read before the local list fills the records, so listedName holds what the manager passed
    // in.
    g_module.listedName = records[0].name;
    // On entry *count is the room; the local call overwrites it with the number listed.
    const int room = *count;
    CtlResult rc = local_list_interfaces(records, count);
    // A name without the leading '(' turns the first record into a remote one and writes the
    // caller's name back over the one the local list put there.
    if (g_module.name[0] != '(') {
        records[0].direct = 0;
        records[0].remote = 1;
        std::strncpy(records[0].name, g_module.listedName.c_str(), INTERFACE_NAME_SIZE - 1);
    }
    // Copies of the first record fill slots 1 up to the smaller of the room and the claim, but the
    // count reported is the claim itself, which may exceed the room.
    if (g_module.listClaim >= 0) {
        for (int i = 1; i < room && i < g_module.listClaim; ++i)
            records[i] = records[0];
        *count = g_module.listClaim;
    }
    return rc;
}

CtlResult recOpen(const char* name, uint8_t* access, int* handle, const char* user, const char* pw)
{
    // A configured failure answers before the local module is touched.
    if (g_module.openResult != CTL_OK) {
        *handle = -1;
        return g_module.openResult;
    }
    return local_open(name, access, handle, user, pw);
}

CtlResult recClose(int handle)
{
    ++g_module.closes;
    return local_close(handle);
}

CtlResult recRequest(int handle, uint16_t controller, CtlRequest* r)
{
    // Recorded before the relay runs, so the request shows even when the relay answers without
    // forwarding.
    g_module.requests.push_back(*r);
    // For other functions or a null buffer a default command is pushed, keeping commands index for
    // index with requests.
    CtlCommand copy;
    if (r->function == CTLFN_COMMAND && r->buffer != nullptr)
        copy = *static_cast<const CtlCommand*>(r->buffer);
    g_module.commands.push_back(copy);
    if (g_module.relay)
        return g_module.relay(*r, [&] { return local_request(handle, controller, r); });
    return local_request(handle, controller, r);
}

}  // namespace

RecordingModule& recording() { return g_module; }

void recordingReset() { g_module = RecordingModule{}; }

CtlResult recording_module_entry(uint32_t code, void* record)
{
    switch (code) {
    case MODENTRY_INIT:
        return g_module.initResult;
    case MODENTRY_EXIT:
        ++g_module.exits;
        return CTL_OK;
    case MODENTRY_INFO: {
        auto* info = static_cast<ModuleInfo*>(record);
        if (info == nullptr || info->size != MODULE_INFO_SIZE)
            return CTLERR_BAD_ARGUMENT;
        // The pointer stays valid only while g_module.name is unchanged, for example until the
        // next reset.
        info->name = g_module.name.c_str();
        info->list = recList;
        info->open = recOpen;
        info->close = recClose;
        info->request = recRequest;
        info->count = local_controller_count;
        info->reserved = nullptr;
        // The size written back is infoSize rather than the size checked on entry, so a test can
        // hand the manager a different size.
        info->size = g_module.infoSize;
        return CTL_OK;
    }
    default:
        return CTLERR_NOT_SERVED;
    }
}
