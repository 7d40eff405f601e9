/*
 * Drives a simulated Driver in two ways: through text control lines passed to control(), and
 * through binary request records built by simtest and answered by writeRequest or request. The
 * tests check four things. A refused write changes nothing and leaves a note in refusedText(). The
 * lines of one write run in order. Events built by buildEvent from an "event" line can be read
 * back one by one through DRVREQ_EVENT records, following the next handle each reply gives. The
 * eventtime, eventfail and busy lines change how later requests are answered.
 */
#include "control_commands.h"
#include "driver.h"
#include "driver_exchange.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

using namespace kzmsim;
using simtest::Bytes;
using simtest::control;
using simtest::request;

namespace {

// Reads one event with request code `code` and handle; returns the reply.
Bytes readEvent(Driver& d, uint32_t code, uint32_t handle)
{
    // The record comes from driverRecord, and the event code and handle are patched in at their
    // fixed offsets. The tests read the reply's next handle at byte 8 and the event record from
    // byte 12.
    Bytes rec = simtest::driverRecord(DRVREQ_EVENT);
    wire::put32(rec.data(), REC_EVENT_CODE, code);
    wire::put32(rec.data(), REC_EVENT_HANDLE, handle);
    return request(d, 0, rec);
}

}  // namespace

TEST(Control, RefusesUnknownAndMalformedLines)
{
    // Each line is wrong in one way: an argument is missing, extra or not a number, a value is
    // past its field's range, a source is 0, or a controller entry does not exist. In the last
    // case one bad line spoils a write that also holds a good one.
    const char* bad[] = {
        "bogus 1",
        "busy",
        "busy x",
        "busy 1 2",
        "count -1",
        "count 0x10000",
        "status 0 0x28",
        "status 0 0x28 0x10000",
        "status 0 0x28 1 2 3",
        "status 256 0x28 1",
        "event 0 1 9 5",
        "event 0 0 9 5 2 -",           // source 0 means no event
        "event 0 1 9 5 2 xyz",
        "event 0 1 9 5 2 0011223344556677889900",  // more than 10 data bytes
        "event 0 2 9 5 - -",           // the firmware's severity belongs to its own events
        "eventfail",
        "eventfail -1",
        "eventfail 1 2",
        "eventtime 1",
        "eventtime 1 2 3",
        "eventtime 1 0x100000000",  // beyond 32 bits
        "alarm 0",
        "alarm 0 2",        // a digit above the largest value
        "alarm 0 0x2",
        "alarm 9 1",        // no such entry
        "busy 1\nbogus",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // A fresh driver for each line keeps one refusal from touching the next check.
        Driver d(defaultScenario());
        EXPECT_EQ(control(d, line), -EINVAL);
        // Nothing of a refused write takes effect, not even its good lines.
        const Bytes rec = simtest::driverRecord(DRVREQ_DRIVER_VERSION);
        // If the "busy 1" of the last case had run, this write would come back -EBUSY as in
        // RunsSeveralLinesOfOneWrite. The full length returned shows that it did not.
        EXPECT_EQ(d.writeRequest(0, rec.data(), rec.size(), 0), static_cast<long>(rec.size()));
    }
}

// A refused write leaves one line in kzmsim/refused: the line that was
// refused, why, and, for a write of several lines, that none of them was
// carried out.
TEST(Control, RefusedLinesSayWhy)
{
    // Each note is the exact text expected, ending in one newline. Blank lines are not counted, so
    // busy, hold, an empty line and hold again count as three lines. The second hold is refused as
    // "held already" because the lines are checked in order against what the earlier lines would
    // leave, yet none of them is carried out.
    const struct {
        const char* write;
        const char* note;
    } cases[] = {
        {"busy x", "refused \"busy x\": malformed; usage: busy N"},
        {"alarm 0 2", "refused \"alarm 0 2\": malformed; usage: alarm C 0|1"},
        {"pull 5 0 1", "refused \"pull 5 0 1\": no controller entry 5"},
        {"fail 0 7 1", "refused \"fail 0 7 1\": entry 0 has no channel index 7"},
        {"pull 0 0 9", "refused \"pull 0 0 9\": no device at ID 9 of channel index 0 on entry 0"},
        {"insert 0 0 1", "refused \"insert 0 0 1\": ID 1 of channel index 0 on entry 0 is taken by a device"},
        {"diskerr 0 2 5 1 1", "refused \"diskerr 0 2 5 1 1\": no disk at ID 5 of channel index 2 on entry 0"},
        {"release 0 all", "refused \"release 0 all\": nothing is held"},
        {"eventtime 1 2", "refused \"eventtime 1 2\": the event store is empty"},
        {"parityerror 1 4", "refused \"parityerror 1 4\": entry 1 has no array 4"},
        {"busy 1\nhold 0 3\n\nhold 0 3\n",
         "refused \"hold 0 3\": host drive 3 is held already; none of the write's 3 lines was carried out"},
        {"busy 1\nsettle 0 0", "refused \"settle 0 0\": malformed; usage: settle C CH N; none of the write's 2 "
                               "lines was carried out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        Driver d(defaultScenario());
        EXPECT_EQ(control(d, c.write), -EINVAL);
        // refusedText() holds only this driver's single refusal, so the whole text is compared.
        EXPECT_EQ(d.refusedText(), std::string(c.note) + "\n");
    }
    // An unknown command is named, with the commands there are.
    Driver d(defaultScenario());
    EXPECT_EQ(control(d, "profil 1"), -EINVAL);
    // Only the two ends of the command list are checked: it starts with busy and status and ends
    // with hostcluster.
    EXPECT_EQ(d.refusedText().rfind("refused \"profil 1\": unknown command \"profil\" (the commands: busy, status, ", 0), 0u)
        << d.refusedText();
    EXPECT_NE(d.refusedText().find(", hostcluster)\n"), std::string::npos) << d.refusedText();
    // The newest refusals stay, oldest first; accepted writes leave nothing.
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(control(d, "busy " + std::to_string(i) + " x"), -EINVAL);
    // An accepted write after 120 refusals adds nothing to the notes.
    EXPECT_GT(control(d, "busy 0"), 0);
    const std::string text = d.refusedText();
    // Of the refusals numbered 0 to 119, the oldest one kept is number 20. The newest
    // REFUSED_LIMIT remain, oldest first, so the test expects that limit to be 100.
    EXPECT_EQ(text.rfind("refused \"busy 20 x\": ", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(REFUSED_LIMIT));
    EXPECT_NE(text.find("\nrefused \"busy 119 x\": malformed; usage: busy N\n"), std::string::npos);
}

// A disk inserted into a channel that holds the most devices it can is refused.
TEST(Control, NoDiskIsInsertedIntoAFullChannel)
{
    // Device i goes to target i / 8 and LUN i % 8, filling the targets in order; i = 13 gives
    // target 1, LUN 5.
    std::string devices;
    for (size_t i = 0; i < MAX_CHANNEL_DEVICES; ++i)
        devices += (i ? ",{\"target\": " : "{\"target\": ") + std::to_string(i / 8) + ", \"lun\": " +
                   std::to_string(i % 8) + "}";
    Scenario full;
    std::string error;
    ASSERT_TRUE(parseScenario(R"({"controllers": [{"entry": 0, "channels": [{"devices": [)" + devices + "]}]}]}", full,
                              error))
        << error;
    Driver d(full);
    // ID 200 is free, but the channel already holds MAX_CHANNEL_DEVICES, which the note gives as
    // 1024.
    EXPECT_EQ(control(d, "insert 0 0 200"), -EINVAL);
    EXPECT_EQ(d.refusedText(), "refused \"insert 0 0 200\": channel index 0 on entry 0 holds 1024 devices already\n");
    // Both lines of the write run in order, so the pull of ID 5 frees a place before the insert is
    // checked.
    EXPECT_GT(control(d, "pull 0 0 5\ninsert 0 0 200"), 0) << "a pulled disk makes room";
}

TEST(Control, RunsSeveralLinesOfOneWrite)
{
    Driver d(defaultScenario());
    // A carriage return before the newline and an empty line are both accepted. "count 0x19" is
    // read as hex and gives 25.
    const std::string text = "count 0x19\r\n\nstatus 1 40 0xFFF4 3\nbusy 1\n";
    EXPECT_EQ(control(d, text), static_cast<long>(text.size()));
    const Bytes rec = simtest::driverRecord(DRVREQ_CONTROLLER_COUNT);
    // With busy 1 the direct write is answered -EBUSY, and the request after it gets the count.
    EXPECT_EQ(d.writeRequest(0, rec.data(), rec.size(), 0), -EBUSY);
    EXPECT_EQ(wire::get16(request(d, 0, rec).data(), 8), 25);
    const Bytes r = request(d, 1, simtest::ioctlRecord(0x28, 0xFFFF, Bytes(84, 0)));
    // The status line's last two numbers form the reply status: 3 in the upper 16 bits and 0xFFF4
    // in the lower give 0x0003FFF4.
    EXPECT_EQ(wire::get32(r.data(), REPLY_STATUS), 0x0003FFF4u);
}

TEST(Control, EventLineBuildsTheRecord)
{
    EventBytes e{};
    // After the command come controller, source, service, event number, severity and the data as
    // hex pairs; the second argument holds any text.
    ASSERT_TRUE(buildEvent({"event", "1", "1", "9", "0x0C", "0", "0a0b0c"}, "", e));
    EXPECT_EQ(wire::get16(e.data(), EV_SOURCE), 1);
    EXPECT_EQ(wire::get16(e.data(), EV_SERVICE), 9);
    // Three data bytes still give a data size of 16.
    EXPECT_EQ(wire::get16(e.data(), EV_DATA_SIZE), 16);
    EXPECT_EQ(wire::get16(e.data(), EV_DATA), 1);       // controller
    EXPECT_EQ(wire::get16(e.data(), EV_DATA + 2), 9);   // service
    EXPECT_EQ(wire::get16(e.data(), EV_DATA + 4), 12);  // event number
    // The data bytes follow the six naming bytes, so 0a lands at EV_DATA + 6 and 0c at EV_DATA +
    // 8.
    EXPECT_EQ(e[EV_DATA + 6], 0x0a);
    EXPECT_EQ(e[EV_DATA + 8], 0x0c);
    // No time was given, yet EV_TIME is set.
    EXPECT_NE(wire::get32(e.data(), EV_TIME), 0u);

    // A text-only event: data size 0, its severity and text; the first six
    // data bytes still name controller, service and number.
    const std::string full(300, 'x');
    // "none" in the data place gives a text-only event, and the 300-character text is cut to the
    // field's length.
    ASSERT_TRUE(buildEvent({"event", "3", "2", "5", "7", "1", "none"}, full, e));
    EXPECT_EQ(wire::get16(e.data(), EV_DATA_SIZE), 0);
    EXPECT_EQ(wire::get16(e.data(), EV_DATA), 3);
    EXPECT_EQ(wire::get16(e.data(), EV_DATA + 2), 5);
    EXPECT_EQ(wire::get16(e.data(), EV_DATA + 4), 7);
    EXPECT_EQ(wire::get32(e.data(), EV_SEVERITY), 1u);
    // Exactly EV_TEXT_LEN bytes are compared with 256 x's, so the text fills the field with no
    // terminator inside it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.data()) + EV_TEXT, EV_TEXT_LEN), std::string(256, 'x'))
        << "a 256-byte text fills the field without a NUL";
}

TEST(Control, InjectedEventsAreReadThroughTheDriver)
{
    Driver d(defaultScenario());
    // The text is the rest of the line after the data field and one blank. "none  two  blanks"
    // gives " two  blanks", keeping its leading and inner blanks.
    ASSERT_GT(control(d, "event 1 1 9 12 0 - Host drive 3 failed\nevent 0 2 5 0 1 none  two  blanks"), 0);
    // Handle EVENT_HANDLE_NONE asks for the first stored event, and the reply gives handle 1 for
    // the next one.
    const Bytes r = readEvent(d, 0, EVENT_HANDLE_NONE);
    EXPECT_EQ(wire::get32(r.data(), 8), 1u) << "next handle";
    const uint8_t* e = r.data() + 12;
    EXPECT_EQ(wire::get16(e, EV_DATA), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(e) + EV_TEXT, "Host drive 3 failed");
    const Bytes r2 = readEvent(d, 0, 1);
    // The second event is the last one, so its next handle is EVENT_HANDLE_NONE.
    EXPECT_EQ(wire::get32(r2.data(), 8), EVENT_HANDLE_NONE);
    EXPECT_STREQ(reinterpret_cast<const char*>(r2.data() + 12) + EV_TEXT, " two  blanks");
}

TEST(Control, EventTimeStampsTheNewestEvent)
{
    Driver d(defaultScenario());
    // eventtime needs a stored event and is refused on an empty store.
    EXPECT_LT(control(d, "eventtime 5 6"), 0) << "no event to stamp";
    // eventtime stamps only the newest event. The second event gets EV_TIME 1000 and EV_TIME2 0,
    // while the first keeps a nonzero EV_TIME2 of its own.
    ASSERT_GT(control(d, "event 0 1 9 5 2 - first\nevent 0 1 9 6 2 - second\neventtime 1000 0"), 0);
    const Bytes first = readEvent(d, 0, EVENT_HANDLE_NONE);
    EXPECT_NE(wire::get32(first.data() + 12, EV_TIME2), 0u);
    const Bytes second = readEvent(d, 0, 1);
    EXPECT_EQ(wire::get32(second.data() + 12, EV_TIME), 1000u);
    EXPECT_EQ(wire::get32(second.data() + 12, EV_TIME2), 0u);
}

TEST(Control, FirmwareSeverityFollowsTheEventNumber)
{
    const struct {
        const char* number;
        uint32_t severity;
    } cases[] = {{"0", 1}, {"1", 0}, {"21", 2}, {"46", 1}, {"84", 2}, {"85", 1}, {"0xFFFF", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EventBytes e{};
        ASSERT_TRUE(buildEvent({"event", "0", "1", "9", c.number, "-", "-"}, "", e));
        EXPECT_EQ(wire::get32(e.data(), EV_SEVERITY), c.severity);
    }
    // An event the firmware raises itself names its controller by the entry's place.
    Scenario s = defaultScenario();
    // Entry 4 now sits at place 1 in the controller list.
    s.controllers[1].entry = 4;
    Driver d(s);
    // The event is raised by entry 4. It reads source 1, controller 1 (the place, not 4), number
    // 21 with severity 2 from the table above, and data byte 3 from {3, 0}.
    d.raiseEvent(4, 9, 21, {3, 0});
    const Bytes r = readEvent(d, 2, 0);
    const uint8_t* ev = r.data() + 12;
    EXPECT_EQ(wire::get16(ev, EV_SOURCE), 1);
    EXPECT_EQ(wire::get16(ev, EV_DATA), 1);
    EXPECT_EQ(wire::get16(ev, EV_DATA + 4), 21);
    EXPECT_EQ(wire::get16(ev, EV_DATA + 6), 3);
    EXPECT_EQ(wire::get32(ev, EV_SEVERITY), 2u);
}

TEST(Control, EventFailMakesTheNextEventRequestsFail)
{
    Driver d(defaultScenario());
    // eventfail 2 arms two failures. The event stored in the same write is kept in the store.
    ASSERT_GT(control(d, "eventfail 2\nevent 0 1 9 21 - 0300"), 0);
    Bytes rec = simtest::driverRecord(DRVREQ_EVENT);
    wire::put32(rec.data(), REC_EVENT_CODE, 2);
    // Other requests pass; only event requests fail, and only two of them.
    const Bytes version = simtest::driverRecord(DRVREQ_DRIVER_VERSION);
    // A non-event request before them passes and does not use up a failure.
    EXPECT_EQ(d.writeRequest(0, version.data(), version.size(), 0), static_cast<long>(version.size()));
    EXPECT_EQ(d.writeRequest(0, rec.data(), rec.size(), 0), -EIO);
    // The failures hit event requests whatever first argument, 0 or 1, they are written with.
    EXPECT_EQ(d.writeRequest(1, rec.data(), rec.size(), 0), -EIO);
    const size_t logged = d.log().lines().size();
    // The third event request succeeds and returns the kept event, number 21.
    const Bytes r = request(d, 0, rec);
    EXPECT_EQ(wire::get16(r.data() + 12, EV_DATA + 4), 21) << "the event was kept";
    // The answered request adds exactly one line to the driver's log.
    EXPECT_EQ(d.log().lines().size(), logged + 1);
}
