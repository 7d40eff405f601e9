// CPhysDrive: construction, copying, reading the device and the disk
// operations (surface check, initialise, lock, defects, statistics, blocks).
#include "phys_drive.h"

#include "byte_order.h"
#include "controller.h"
#include "ctl_channels.h"
#include "ctl_commands.h"
#include "ctl_devices.h"
#include "model_alloc.h"
#include "model_errors.h"
#include "pause.h"
#include "request_words.h"
#include "stat_samples.h"
#include "visible_text.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kPhysWorkerSlots = 1;
// WaitFor sleeps this long between two Refresh calls, so the full wait is the pauses plus the time
// of the reads.
constexpr int kStatePollMs = 50;
constexpr int kStatePolls = 200;        // a start or an abort shows within 10 seconds
// I/O processor entries are built with this LUN and never read from the device.
constexpr uint32_t kIoProcessorLun = 0;
// GetTransferRateCode rounds the measured rate to the nearest multiple of this before the table
// lookup.
constexpr int kRateRounding = 100;

// Synchronous transfer rates of the rate codes 1..14 in kB/s.
constexpr uint32_t kRates[] = {3600, 4000, 4400, 5000, 5700, 6700, 8000, 10000, 11400, 13400, 16000, 20000, 40000, 80000};
// This gives 14 codes, so SetTransferRate accepts 0 to 14, and 0 means asynchronous.
constexpr int kRateCodes = static_cast<int>(sizeof kRates / sizeof kRates[0]);

// The name of an I/O processor entry by channel kind.
const char* IoProcessorName(uint8_t kind)
{
    // An unknown kind, including the 0 that ChannelKind gives for an unknown channel, yields the
    // SCSI name.
    switch (kind) {
    case CHANNEL_KIND_FC:
        return "FC I/O Processor";
    case CHANNEL_KIND_SATA:
        return "SATA I/O Processor";
    default:
        return "SCSI I/O Processor";
    }
}

// The kind of channel c of the owner, 0 when unknown.
uint8_t ChannelKind(const CController* owner, int c)
{
    // The bound is CONTROLLER_MAX_CHANNELS, not the number of channels the controller reported.
    if (owner == nullptr || c < 0 || c >= CONTROLLER_MAX_CHANNELS)
        return 0;
    return owner->channels[c].kind;
}

}  // namespace

// The letter is 'A' plus the channel. Examples: non-SATA target 5 gives "5"; SATA channel 1 target
// 3 gives "B:3"; SATA with -1 gives "B". snprintf cuts the text to `size`.
void FormatDrivePosition(char* out, size_t size, int channel, int targetId, bool sata)
{
    const char letter = static_cast<char>('A' + channel);
    if (!sata)
        std::snprintf(out, size, "%d", targetId);
    else if (targetId < 0)
        std::snprintf(out, size, "%c", letter);
    else
        std::snprintf(out, size, "%c:%d", letter, targetId);
}

// Each call overwrites the same static buffer, so a later call changes the text an earlier one
// returned. Vendor and product are joined without a separator, so an all-blank product also strips
// the vendor's trailing blanks.
const char* DeviceName(const CPhysDrive& d)
{
    static char name[DEVINFO_VENDOR_SIZE + DEVINFO_PRODUCT_SIZE + 1];
    std::memcpy(name, d.info + DEVINFO_VENDOR, DEVINFO_VENDOR_SIZE);
    std::memcpy(name + DEVINFO_VENDOR_SIZE, d.info + DEVINFO_PRODUCT, DEVINFO_PRODUCT_SIZE);
    size_t end = DEVINFO_VENDOR_SIZE + DEVINFO_PRODUCT_SIZE;
    name[end] = '\0';
    // Trailing blanks go; the first character always stays.
    while (end > 1 && name[end - 1] == ' ')
        name[--end] = '\0';
    MaskControlBytes(name, end);
    return name;
}

CPhysDrive::CPhysDrive() : CDriveObject(kPhysWorkerSlots) {}

// An I/O processor entry is built locally: type, target, LUN and a blank-padded name, with no
// device request, even when refreshNow is set. Any other device has its position formatted before
// the optional Refresh.
CPhysDrive::CPhysDrive(uint16_t controllerNo, int channelIndex, int deviceIdx, int ioProcessor, CController* owner,
                       int refreshNow)
    : CDriveObject(kPhysWorkerSlots), channel(channelIndex), deviceIndex(static_cast<uint16_t>(deviceIdx)),
      controller(owner), controllerNumber(controllerNo)
{
    if (ioProcessor) {
        info[DEVINFO_TYPE] = DEVICE_TYPE_IO_PROCESSOR;
        targetId = deviceIdx;
        lun = static_cast<int>(kIoProcessorLun);
        info[DEVINFO_TARGET] = static_cast<uint8_t>(deviceIdx);
        const char* name = IoProcessorName(ChannelKind(owner, channelIndex));
        std::memset(info + DEVINFO_VENDOR, ' ', DEVINFO_VENDOR_SIZE + DEVINFO_PRODUCT_SIZE);
        std::memcpy(info + DEVINFO_VENDOR, name, std::strlen(name));
        // The type is set before this call, so a SATA I/O processor shows only its channel letter.
        RebuildPosition();
        return;
    }
    RebuildPosition();
    if (refreshNow)
        Refresh();
}

CPhysDrive::CPhysDrive(const CPhysDrive& other) : CDriveObject(other)
{
    CompleteCopy(other);
}

CPhysDrive& CPhysDrive::operator=(const CPhysDrive& other)
{
    return AssignCopy(other);
}

// The position text is copied too, so the copy needs no RebuildPosition. The error word is not
// copied.
void CPhysDrive::CopyFields(const CPhysDrive& other)
{
    channel = other.channel;
    targetId = other.targetId;
    lun = other.lun;
    deviceIndex = other.deviceIndex;
    std::memcpy(info, other.info, sizeof info);
    isEnclosureProcessor = other.isEnclosureProcessor;
    std::memcpy(enclosureInfo, other.enclosureInfo, sizeof enclosureInfo);
    std::memcpy(enclosureLayout, other.enclosureLayout, sizeof enclosureLayout);
    enclosureIndex = other.enclosureIndex;
    enclosureSlot = other.enclosureSlot;
    enclosureConfigId = other.enclosureConfigId;
    enclosureConfigSlot = other.enclosureConfigSlot;
    for (int i = 0; i < DISK_SAMPLES; ++i)
        samples[i] = other.samples[i];
    std::memcpy(ownership, other.ownership, sizeof ownership);
    refreshInterval = other.refreshInterval;
    std::memcpy(position, other.position, sizeof position);
    controller = other.controller;
    controllerNumber = other.controllerNumber;
    progress = other.progress;
    logDriveIndex = other.logDriveIndex;
}

// The node is always 0, so requests made through Ref go to node 0.
DeviceRef CPhysDrive::Ref() const
{
    DeviceRef r;
    r.controller = controllerNumber;
    r.node = 0;
    r.channelIndex = static_cast<uint16_t>(channel);
    r.deviceIndex = deviceIndex;
    return r;
}

// Without a controller, or with a channel out of range, the kind is 0 and the answer is 0.
int CPhysDrive::IsOnSataChannel() const
{
    return ChannelKind(controller, channel) == CHANNEL_KIND_SATA ? 1 : 0;
}

void CPhysDrive::RebuildPosition()
{
    const bool sata = IsOnSataChannel() != 0;
    // The I/O processor entry of a SATA channel shows only the channel letter.
    const int id = sata && info[DEVINFO_TYPE] == DEVICE_TYPE_IO_PROCESSOR ? -1 : targetId;
    FormatDrivePosition(position, sizeof position, channel, id, sata);
}

// The read goes into a local buffer, so a failure leaves info, the enclosure data and progress
// unchanged. The target and LUN check runs only once targetId is known, that is 0 or more.
int CPhysDrive::Refresh()
{
    uint8_t buf[DEVINFO_SIZE] = {};
    const uint32_t rc = ctl_get_device_info(Ref(), buf);
    if (rc != 0) {
        error = rc;
        return 0;
    }
    // A device list that changed since the scan may put another device at
    // this position: that one is not this object's device.
    if (targetId >= 0 && (buf[DEVINFO_TARGET] != targetId || buf[DEVINFO_LUN] != lun)) {
        error = CTLERR_NOT_AVAILABLE;
        return 0;
    }
    // Bytes 2 and 3 of the logical drive field are zeroed before the copy, so info never holds the
    // device's values there.
    buf[DEVINFO_LOG_DRIVE + 2] = 0;
    buf[DEVINFO_LOG_DRIVE + 3] = 0;
    targetId = buf[DEVINFO_TARGET];
    lun = buf[DEVINFO_LUN];
    std::memcpy(info, buf, sizeof info);

    // The enclosure read runs only when bit 0 of the board's enclosure byte is set. A failed
    // enclosure request is ignored and keeps the earlier enclosure data and flag. A failed layout
    // read clears the flag but keeps the new enclosure data.
    if (controller != nullptr && (controller->boardDetails[BOARD_DETAILS_ENCLOSURES] & 1) != 0) {
        uint8_t enc[ENCINFO_SIZE] = {};
        enc[ENCINFO_CHANNEL] = static_cast<uint8_t>(channel);
        enc[ENCINFO_TARGET] = static_cast<uint8_t>(targetId);
        enc[ENCINFO_LUN] = static_cast<uint8_t>(lun);
        if (ctl_get_enclosure_info(controllerNumber, enc) == 0) {
            std::memcpy(enclosureInfo, enc, sizeof enclosureInfo);
            isEnclosureProcessor = enc[ENCINFO_FOUND] != 0 ? enc[ENCINFO_FOUND]
                                                           : (info[DEVINFO_TYPE] == DEVICE_TYPE_PROCESSOR ? 1 : 0);
            if (isEnclosureProcessor) {
                uint8_t layout[ENCLAYOUT_SIZE] = {};
                wire::put32(layout, ENCLAYOUT_ID, wire::get32(enclosureInfo, ENCINFO_ID));
                if (ctl_get_enclosure_record_1(controllerNumber, layout) == 0)
                    std::memcpy(enclosureLayout, layout, sizeof enclosureLayout);
                else
                    isEnclosureProcessor = 0;
            }
        }
    }

    // While a check runs below kSurfaceDone, progress is the percent. Otherwise progress changes
    // only when it is not negative. Example: not running, percent at kSurfaceDone, no errors and
    // progress 40 give SURFACE_FINISHED.
    const uint8_t percent = info[DEVINFO_SURFACE_PERCENT];
    if (info[DEVINFO_SURFACE_RUNNING] == 1 && percent < kSurfaceDone)
        progress = percent;
    else if (progress >= 0)
        progress = percent < kSurfaceDone ? percent
                   : wire::get32(info, DEVINFO_SURFACE_ERRORS) == 0 ? SURFACE_FINISHED
                                                                    : SURFACE_FINISHED_ERRORS;
    RebuildPosition();
    // Success clears any code left by an earlier failure.
    error = 0;
    return 1;
}

int CPhysDrive::ReadOwnership()
{
    // The record is cleared first, so a failed read leaves zeros, not the last answer.
    std::memset(ownership, 0, sizeof ownership);
    error = ctl_get_disk_ownership(controllerNumber, static_cast<uint8_t>(channel), deviceIndex, ownership);
    return error == 0 ? 1 : 0;
}

// A device that is not a disk, or not ready, gives 0 without a request and without touching error.
// A failed request also gives 0, so only error tells a failure from no defects.
uint32_t CPhysDrive::DefectCount(uint8_t page)
{
    if (info[DEVINFO_TYPE] != DEVICE_TYPE_DISK || info[DEVINFO_READY] == 0)
        return 0;
    uint8_t param[DEFECT_PARAM_SIZE] = {};
    param[DEFECT_PAGE] = page;
    error = ctl_get_defect_count(Ref(), param);
    return error == 0 ? wire::get32(param, DEFECT_COUNT) : 0;
}

uint32_t CPhysDrive::GetGrownDefects()
{
    return DefectCount(DEFECT_PAGE_GROWN);
}

uint32_t CPhysDrive::GetPrimaryDefects()
{
    return DefectCount(DEFECT_PAGE_PRIMARY);
}

// The return value says whether the query worked, and *present holds the answer. An I/O processor
// entry is always present without a request.
int CPhysDrive::IsPresent(int* present)
{
    if (info[DEVINFO_TYPE] == DEVICE_TYPE_IO_PROCESSOR) {
        if (present != nullptr)
            *present = 1;
        return 1;
    }
    uint8_t rec[PRESENCE_SIZE] = {static_cast<uint8_t>(channel), static_cast<uint8_t>(targetId),
                                  static_cast<uint8_t>(lun), 0};
    error = ctl_get_device_value(controllerNumber, rec);
    if (error != 0)
        return 0;
    if (present != nullptr)
        *present = rec[PRESENCE_ANSWER] != 0 ? 1 : 0;
    return 1;
}

// Each round refreshes first and tests second, so the test always sees fresh info, and the pause
// comes only after a miss. A failed Refresh ends the wait at once with its code; running out of
// rounds sets MODERR_ACTIVE_STATE.
template <class F>
bool CPhysDrive::WaitFor(F reached)
{
    for (int i = 0; i < kStatePolls; ++i) {
        if (!Refresh())
            return false;
        if (reached())
            return true;
        ModelPauseMs(kStatePollMs);
    }
    error = MODERR_ACTIVE_STATE;
    return false;
}

// `running` comes from info as of the last Refresh, not from a new read. The record is filled from
// info after every known operation, even a failed one. Only an unknown operation returns before
// that.
int CPhysDrive::CheckSurface(ProgressRequest* r)
{
    if (r == nullptr) {
        error = MODERR_BAD_PARAMETER;
        return 0;
    }
    const bool running = info[DEVINFO_SURFACE_RUNNING] == 1 && info[DEVINFO_SURFACE_PERCENT] < kSurfaceDone;
    int result = 0;
    switch (r->operation) {
    case PROGRESS_START:
        if (running) {
            error = MODERR_ACTIVE_STATE;
        } else if ((error = ctl_device_cmd_13(Ref())) == 0 &&
                   WaitFor([this] { return info[DEVINFO_SURFACE_RUNNING] == 1; })) {
            progress = 0;
            result = 1;
        }
        break;
    // A query that finds the check finished returns 0 with MODERR_ACTIVE_STATE, and progress then
    // tells a clean finish from one with errors.
    case PROGRESS_QUERY:
        if (Refresh()) {
            progress = info[DEVINFO_SURFACE_PERCENT];
            if (info[DEVINFO_SURFACE_PERCENT] >= kSurfaceDone) {
                error = MODERR_ACTIVE_STATE;
                progress = wire::get32(info, DEVINFO_SURFACE_ERRORS) == 0 ? SURFACE_FINISHED
                                                                          : SURFACE_FINISHED_ERRORS;
            } else {
                result = 1;
            }
        }
        break;
    case PROGRESS_ABORT:
        if (!running) {
            error = MODERR_ACTIVE_STATE;
        } else if ((error = ctl_device_cmd_18(Ref())) == 0 &&
                   WaitFor([this] { return info[DEVINFO_SURFACE_PERCENT] >= kSurfaceDone; })) {
            progress = SURFACE_ABORTED;
            result = 1;
        }
        break;
    default:
        error = MODERR_BAD_PARAMETER;
        return 0;
    }
    r->percent = info[DEVINFO_SURFACE_PERCENT];
    r->state = static_cast<int>(wire::get32(info, DEVINFO_SURFACE_ERRORS));
    r->value = wire::get32(info, DEVINFO_SURFACE_SECOND);
    return result;
}

// The record starts from zero, so every device field not set here is sent as 0. A format other
// than 1 or 2 becomes 2 in the caller's structure. With the probe mode, the device is read back
// and written again with the mode it chose, and p->transferMode reports that mode.
int CPhysDrive::Initialize(DiskParameters* p)
{
    if (p == nullptr) {
        error = MODERR_BAD_PARAMETER;
        return 0;
    }
    if (p->diskFormat != 1 && p->diskFormat != 2)
        p->diskFormat = 2;
    uint8_t rec[DEVINFO_SIZE] = {};
    rec[DEVINFO_INITIALISED] = 0;
    rec[DEVINFO_TRANSFER_MODE] = p->transferMode;
    rec[DEVINFO_DISCONNECT] = p->disconnect;
    rec[DEVINFO_SYNC] = p->syncTransfer;
    rec[DEVINFO_CACHE] = p->cacheBits;
    rec[DEVINFO_TAGGED] = p->taggedQueues;
    wire::put32(rec, DEVINFO_RATE_SETTING, p->transferRate);
    wire::put32(rec, DEVINFO_DOMAIN_VALIDATION, p->domainValidation);
    rec[DEVINFO_FORMAT] = p->diskFormat;
    error = ctl_set_device_info(Ref(), rec);
    if (error != 0)
        return 0;
    if (p->transferMode == TRANSFER_MODE_PROBE) {
        uint8_t now[DEVINFO_SIZE] = {};
        error = ctl_get_device_info(Ref(), now);
        if (error != 0)
            return 0;
        p->transferMode = now[DEVINFO_TRANSFER_MODE];
        if (p->transferMode != TRANSFER_MODE_PROBE) {
            rec[DEVINFO_TRANSFER_MODE] = p->transferMode;
            error = ctl_set_device_info(Ref(), rec);
            if (error != 0)
                return 0;
        }
    }
    // AfterCommand(0) only refreshes the cached info and returns 1.
    return AfterCommand(0);
}

// A failed Refresh after a successful command is ignored: error is cleared and the result is still
// 1.
int CPhysDrive::AfterCommand(uint32_t rc)
{
    error = rc;
    if (rc != 0)
        return 0;
    Refresh();
    error = 0;
    return 1;
}

// Deinitialize, Lock and Unlock each send one command and refresh info only when it succeeds.
int CPhysDrive::Deinitialize()
{
    return AfterCommand(ctl_device_cmd_08(Ref()));
}

int CPhysDrive::Lock()
{
    return AfterCommand(ctl_device_cmd_0e(Ref()));
}

int CPhysDrive::Unlock()
{
    return AfterCommand(ctl_device_cmd_0d(Ref()));
}

// A null sample is ignored. StoreSample fills the DISK_SAMPLES slots as `first` directs.
void CPhysDrive::UpdateStatistics(DiskStatSample* x, int first)
{
    if (x != nullptr)
        StoreSample(samples, x, first, controller);
}

// This sends the same request as CLogDrive::Identify with exactly one entry, at the fixed size
// IDENTIFY_SIZE.
int CPhysDrive::Identify()
{
    uint8_t rec[IDENTIFY_SIZE] = {};
    rec[0] = 1;
    rec[2] = 1;
    rec[3] = 1;
    wire::put32(rec, IDENTIFY_COUNT, 1);
    wire::put32(rec, IDENTIFY_WORD, IDENTIFY_WORD_VALUE);
    rec[IDENTIFY_ENTRY] = static_cast<uint8_t>(channel);
    rec[IDENTIFY_ENTRY + 1] = static_cast<uint8_t>(targetId);
    rec[IDENTIFY_ENTRY + 2] = static_cast<uint8_t>(lun);
    error = ctl_channel_request_54(controllerNumber, rec, IDENTIFY_SIZE);
    return error == 0 ? 1 : 0;
}

void CPhysDrive::ThreadProc1(CThreadEntry& slot)
{
    RunRefreshWorker(slot);
}

int CPhysDrive::SetAutoRefresh(int seconds)
{
    return SwitchAutoRefresh(seconds);
}

int CPhysDrive::WriteDeviceByte(uint8_t value)
{
    // The request gets the address of the local copy of the value.
    error = ctl_set_device_byte_12(Ref(), &value);
    return error == 0 ? 1 : 0;
}

// The size is computed in 64 bits, so a large count cannot wrap before the limit check. A count of
// 0 succeeds without a request and without touching the buffer or error. The buffer must hold
// count times DISK_BLOCK bytes, and it is written only on success.
int CPhysDrive::ReadBlocks(uint32_t block, uint32_t count, void* buffer)
{
    if (info[DEVINFO_TYPE] != DEVICE_TYPE_DISK) {
        error = MODERR_NOT_SUPPORTED;
        return 0;
    }
    if (count == 0)
        return 1;
    // The request size travels in 16 bits: more than 127 blocks cannot be asked for.
    const uint64_t size = static_cast<uint64_t>(count) * DISK_BLOCK + BLOCKREAD_HEAD;
    if (size > kMaxRequestSize || buffer == nullptr) {
        error = MODERR_BAD_PARAMETER;
        return 0;
    }
    // BLOCKREAD_REF bytes are reserved in front of the request in the same allocation.
    auto* buf = static_cast<uint8_t*>(ModelAlloc(static_cast<size_t>(size) + BLOCKREAD_REF));
    if (buf == nullptr) {
        error = MODERR_NO_MEMORY;
        return 0;
    }
    uint8_t* req = buf + BLOCKREAD_REF;
    std::memset(req, 0, static_cast<size_t>(size));
    wire::put32(req, BLOCKREAD_CONTROLLER, controllerNumber);
    wire::put32(req, BLOCKREAD_FIRST, block);
    wire::put32(req, BLOCKREAD_COUNT, count);
    req[BLOCKREAD_FLAGS] = 1;
    error = ctl_get_device_record_27(Ref(), req, static_cast<uint16_t>(size));
    if (error == 0)
        std::memcpy(buffer, req + BLOCKREAD_HEAD, static_cast<size_t>(count) * DISK_BLOCK);
    ModelFree(buf);
    return error == 0 ? 1 : 0;
}

// The values come from info as of the last Refresh. The setters below send them back unchanged
// except for the one they alter.
DiskParameters CPhysDrive::CurrentParameters() const
{
    DiskParameters p;
    p.transferMode = info[DEVINFO_TRANSFER_MODE];
    p.disconnect = info[DEVINFO_DISCONNECT];
    p.syncTransfer = info[DEVINFO_SYNC];
    p.cacheBits = info[DEVINFO_CACHE];
    p.taggedQueues = info[DEVINFO_TAGGED];
    p.transferRate = wire::get32(info, DEVINFO_RATE_SETTING);
    p.domainValidation = wire::get32(info, DEVINFO_DOMAIN_VALIDATION);
    p.diskFormat = info[DEVINFO_FORMAT];
    return p;
}

// Code 0 turns synchronous transfer off and keeps the stored rate. Codes 1 to 14 pick kRates[code
// - 1], so code 12 sets 20000 kB/s.
int CPhysDrive::SetTransferRate(int code)
{
    if (code < 0 || code > kRateCodes) {
        error = MODERR_BAD_PARAMETER;
        return 0;
    }
    DiskParameters p = CurrentParameters();
    p.syncTransfer = code == 0 ? 0 : 1;
    if (code != 0)
        p.transferRate = kRates[code - 1];
    return Initialize(&p);
}

// The measured rate is read from DEVINFO_RATE, not from the setting. Example: 9970 rounds to 10000
// and gives code 8. A rate not in the table gives 255, and asynchronous transfer gives 0.
int CPhysDrive::GetTransferRateCode() const
{
    if (info[DEVINFO_SYNC] == 0)
        return 0;
    const uint32_t rate = wire::get32(info, DEVINFO_RATE);
    const uint32_t rounded = (rate + kRateRounding / 2) / kRateRounding * kRateRounding;
    for (int i = 0; i < kRateCodes; ++i)
        if (kRates[i] == rounded)
            return i + 1;
    return 255;
}

// This goes through Initialize, so every other parameter is rewritten from the cached info, and
// the device info is refreshed on success.
int CPhysDrive::SetDisconnect(int on)
{
    DiskParameters p = CurrentParameters();
    p.disconnect = on ? 1 : 0;
    return Initialize(&p);
}

// The whole cache byte is replaced by DISK_CACHE_ON or 0, so other bits of it are cleared.
int CPhysDrive::SetDiskCache(int on)
{
    DiskParameters p = CurrentParameters();
    p.cacheBits = on ? DISK_CACHE_ON : 0;
    return Initialize(&p);
}

// Like the other setters, this rewrites all parameters from the cached info.
int CPhysDrive::SetTaggedQueues(int on)
{
    DiskParameters p = CurrentParameters();
    p.taggedQueues = on ? 1 : 0;
    return Initialize(&p);
}

// Passing TRANSFER_MODE_PROBE takes the probe path in Initialize, which reads back and writes the
// mode the device chose.
int CPhysDrive::SetTransferMode(uint8_t mode)
{
    DiskParameters p = CurrentParameters();
    p.transferMode = mode;
    return Initialize(&p);
}
