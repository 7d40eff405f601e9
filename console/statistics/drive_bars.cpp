/*
 * Bars that show a drive's read and write transfer rates and operation rates. CDrvBar holds the
 * rates, sets the range of its one or two gauges from the scale index, and paints two numeric
 * lines plus a label. CPhysBar, CLogBar and CHostBar read their drive's current and previous
 * statistics samples. Each picks four counters and passes them to TakeSample, which turns the
 * differences into rates with ComputeDriveRates. Their Attach builds the label and sets
 * lastSample_ to the current sample time, so the first interval is measured from there. CSumDrvBar
 * sums the rates of the bars registered with it, so it must sample after them.
 */
#include "drive_bars.h"

#include <cstdio>
#include <string>

#include "byte_order.h"
#include "controller.h"
#include "frame_styles.h"
#include "host_drive_statistics.h"
#include "statistics_settings.h"
#include "visible_text.h"

namespace {

constexpr int labelColumn = 10;
constexpr int scaleCellsPerTick = 5;

// The four counters fill DriveCounters in its member order; physical samples keep them at indices
// 2 to 5, while logical ones use 1 to 4.
DriveCounters PhysCounters(const DiskStatSample& s)
{
    return {s.counters[2], s.counters[3], s.counters[4], s.counters[5]};
}

DriveCounters LogCounters(const DriveStatSample& s)
{
    return {s.counters[1], s.counters[2], s.counters[3], s.counters[4]};
}

}  // namespace

bool ComputeDriveRates(uint32_t d, uint32_t multiplier, const DriveCounters& now, const DriveCounters& before,
                       DriveRates& rates)
{
    // A zero interval returns false and leaves the rates untouched.
    if (d == 0)
        return false;
    // Unsigned differences still come out right across a counter wrap. Example: 2048 blocks, a
    // multiplier of 512 and 1000 ms give a readKb of 1048, and 50 operations in 1000 ms give 50.
    rates.readKb = (now.blocksRead - before.blocksRead) * multiplier / d;
    rates.writeKb = (now.blocksWritten - before.blocksWritten) * multiplier / d;
    rates.readOps = (now.readOps - before.readOps) * 1000u / d;
    rates.writeOps = (now.writeOps - before.writeOps) * 1000u / d;
    return true;
}

unsigned ShownLogicalNumber(unsigned number)
{
    // When bit 15 is set, the low 15 bits plus 255 are shown, so 0x8003 shows as 258; other
    // numbers are shown unchanged.
    return (number & 0x8000u) != 0 ? (number & 0x7FFFu) + 255u : number;
}

unsigned long SizeInMb(uint32_t blocks, uint32_t blockSize)
{
    // Dividing the blocks by 1024 first keeps the product small. Example: 2,097,152 blocks of 512
    // bytes give 2048 * 512 / 1024 = 1024 MB; fewer than 1024 blocks show as 0.
    return static_cast<unsigned long>(blocks / 1024) * blockSize / 1024;
}

CDrvBar::CDrvBar(const tui::rect& area, const tui::frameSpec* frame, tui::window* parent)
    : CStatBar(area, frame, StatisticsBar(1), parent), scale_(StatSettings().scaleIndex)
{
    SetScale(scale_);
}

void CDrvBar::paint()
{
    // The caller's auto-refresh setting is restored, so a window painting several bars keeps its
    // refresh off.
    const int autoRefresh = window::autoRefresh();
    setAutoRefresh(0);
    clear(tui::rect(0, 0, cellsWidth(), cellsHeight()));
    char line[48];
    std::snprintf(line, sizeof line, "Read:    %5lu %5lu", static_cast<unsigned long>(readKb_),
                  static_cast<unsigned long>(readOps_));
    write(0, 0, line, colors_[0]);
    std::snprintf(line, sizeof line, "Write:   %5lu %5lu", static_cast<unsigned long>(writeKb_),
                  static_cast<unsigned long>(writeOps_));
    write(0, 1, line, colors_[1]);
    write(labelColumn, 2, label_, colors_[2]);
    PaintBars();
    setAutoRefresh(autoRefresh);
}

void CDrvBar::SetScale(int index)
{
    scale_ = index;
    // One scale value is drawn for every five cells: a 50-cell gauge with scale value 100 gets a
    // range of 1000.
    const uint32_t range = static_cast<uint32_t>(Bar1()->cellsWidth()) * ScaleValue(index) / scaleCellsPerTick;
    Bar1()->SetRange(range);
    if (Bar2())
        Bar2()->SetRange(range);
    paint();
}

void CDrvBar::TakeSample(uint32_t milliseconds, uint32_t multiplier, const DriveCounters& now,
                         const DriveCounters& before)
{
    DriveRates r{};
    // When the interval is zero, the rates and lastSample_ keep their previous values.
    if (!ComputeDriveRates(milliseconds - lastSample_, multiplier, now, before, r))
        return;
    SetRates(r);
    lastSample_ = milliseconds;
}

void CDrvBar::SetRates(const DriveRates& r)
{
    readKb_ = r.readKb;
    writeKb_ = r.writeKb;
    readOps_ = r.readOps;
    writeOps_ = r.writeOps;
    Bar1()->SetValue(readKb_);
    if (Bar2())
        Bar2()->SetValue(writeKb_);
    paint();
}

CPhysBar::CPhysBar(const tui::rect& area, const tui::frameSpec* frame, tui::window* parent, const CPhysDrive& drive)
    : CDrvBar(area, frame, parent), drive_(drive)
{
}

void CPhysBar::Attach()
{
    const uint8_t* info = drive_.GetInfo();
    // The block size becomes multiplier_, so the transfer rate is blocks times bytes divided by
    // the elapsed milliseconds.
    const uint32_t blockSize = wire::get16(info, DEVINFO_BLOCK_SIZE);
    const char* channel = "";
    // The channel name is used only when the drive has a controller and its channel index is
    // within the controller's channel table; otherwise it stays empty.
    if (drive_.controller != nullptr && drive_.channel >= 0 && drive_.channel < CONTROLLER_MAX_CHANNELS)
        channel = drive_.controller->channels[drive_.channel].name;
    char text[128];
    std::snprintf(text, sizeof text, "%s ID:%-3s %-8s  Size: %6lu MB", channel, drive_.GetPosition(),
                  DeviceName(drive_), SizeInMb(wire::get32(info, DEVINFO_CAPACITY), blockSize));
    SetLabel(text);
    multiplier_ = blockSize;
    lastSample_ = drive_.GetSample(DISK_SAMPLE_CURRENT)->milliseconds;
    paint();
}

void CPhysBar::Sample()
{
    const DiskStatSample& now = *drive_.GetSample(DISK_SAMPLE_CURRENT);
    const DiskStatSample& before = *drive_.GetSample(DISK_SAMPLE_PREVIOUS);
    // The multiplier passed here is counters[1] of the previous sample, not the multiplier_ set in
    // Attach.
    TakeSample(now.milliseconds, before.counters[1], PhysCounters(now), PhysCounters(before));
}

const char* CPhysBar::DriveName() const
{
    return DeviceName(drive_);
}

CLogBar::CLogBar(const tui::rect& area, const tui::frameSpec* frame, tui::window* parent, const CLogDrive& drive)
    : CDrvBar(area, frame, parent), drive_(drive)
{
}

void CLogBar::Attach()
{
    const std::string name = VisibleText(drive_.GetName(), DRIVE_NAME_SIZE);
    char text[128];
    std::snprintf(text, sizeof text, "Log. Drive: %-3u Name: %-8s  Size: %6lu MB",
                  ShownLogicalNumber(static_cast<uint16_t>(drive_.driveNumber)), name.c_str(),
                  SizeInMb(wire::get32(drive_.GetInfo(), LDINFO_CAPACITY), multiplier_));
    SetLabel(text);
    lastSample_ = drive_.GetSample(DRIVE_SAMPLE_CURRENT)->milliseconds;
    paint();
}

void CLogBar::Sample()
{
    const DriveStatSample& now = *drive_.GetSample(DRIVE_SAMPLE_CURRENT);
    const DriveStatSample& before = *drive_.GetSample(DRIVE_SAMPLE_PREVIOUS);
    TakeSample(now.milliseconds, multiplier_, LogCounters(now), LogCounters(before));
}

const char* CLogBar::DriveName() const
{
    return drive_.GetName();
}

CHostBar::CHostBar(const tui::rect& area, const tui::frameSpec* frame, tui::window* parent, const CHostDrive& drive)
    : CDrvBar(area, frame, parent), drive_(drive)
{
}

void CHostBar::Attach()
{
    const HostDriveStatView v = HostDriveStatistics(drive_);
    char text[128];
    std::snprintf(text, sizeof text, "Host Drive: %3u Name: %s  Size: %6lu MB", static_cast<unsigned>(v.number),
                  VisibleText(v.name, sizeof(HostDriveEntry::name)).c_str(),
                  static_cast<unsigned long>(v.sectors / 2048));
    SetLabel(text);
    // Without a current sample, the first interval is counted from 0.
    lastSample_ = v.current ? v.current->milliseconds : 0;
    paint();
}

void CHostBar::Sample()
{
    const HostDriveStatView v = HostDriveStatistics(drive_);
    // Both samples must exist; otherwise the bar keeps its previous rates.
    if (v.current && v.previous)
        TakeSample(v.current->milliseconds, multiplier_, LogCounters(*v.current), LogCounters(*v.previous));
}

const char* CHostBar::DriveName() const
{
    return HostDriveStatistics(drive_).name;
}

CSumDrvBar::CSumDrvBar(const tui::rect& area, const tui::frameSpec* frame, tui::window* parent)
    : CDrvBar(area, frame, parent)
{
    SetLabel("TOTAL");
}

void CSumDrvBar::Sample()
{
    DriveRates sum{};
    // bars_ holds the bars registered through Add. Their gauge values are the readKb and writeKb
    // set by SetRates, and a bar without a second gauge adds nothing to the write sum.
    for (const CDrvBar* bar : bars_) {
        sum.readKb += bar->Bar1()->Value();
        sum.writeKb += bar->Bar2() ? bar->Bar2()->Value() : 0;
        sum.readOps += bar->ReadOps();
        sum.writeOps += bar->WriteOps();
    }
    SetRates(sum);
}
