#define NCURSES_NOMACROS 1
#include "curses_screen.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "color_pairs.h"
#include "cp437.h"
#include "key_codes.h"

namespace tui {

namespace {

// What the keypad's keys send while the keypad is in application mode
// (keypad() switches it on), bound to what the keys mean; terminal
// descriptions leave most of them out or give them the meaning of the
// cursor block. Then the PC keyboard's editing and function keys.
void defineKeypadKeys()
{
    static constexpr struct {
        char last;  // the byte after ESC O
        int key;
    } keypad[] = {
        {'M', keyEnter}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'X', '='},
        {'p', '0'},      {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'},
        {'x', '8'},      {'y', '9'},
    };
    for (const auto& k : keypad) {
        const char sequence[] = {'\033', 'O', k.last, 0};
        define_key(sequence, k.key);
    }
    // What a PC keyboard's editing and function keys send through xterm and
    // its kin (rxvt's Home and End, the Linux console's F1-F5 among them),
    // known whatever the terminal's description says: a serial console's
    // vt100 or vt220 lacks most of them, and their bytes would act as keys.
    static constexpr struct {
        const char* sequence;
        int key;
    } pcKeys[] = {
        {"\033[H", KEY_HOME},     {"\033OH", KEY_HOME},     {"\033[1~", KEY_HOME},    {"\033[7~", KEY_HOME},
        {"\033[F", KEY_END},      {"\033OF", KEY_END},      {"\033[4~", KEY_END},     {"\033[8~", KEY_END},
        {"\033[2~", KEY_IC},      {"\033[3~", KEY_DC},      {"\033[5~", KEY_PPAGE},   {"\033[6~", KEY_NPAGE},
        {"\033OP", KEY_F(1)},     {"\033OQ", KEY_F(2)},     {"\033OR", KEY_F(3)},     {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)},   {"\033[12~", KEY_F(2)},   {"\033[13~", KEY_F(3)},   {"\033[14~", KEY_F(4)},
        {"\033[[A", KEY_F(1)},    {"\033[[B", KEY_F(2)},    {"\033[[C", KEY_F(3)},    {"\033[[D", KEY_F(4)},
        {"\033[[E", KEY_F(5)},    {"\033[15~", KEY_F(5)},   {"\033[17~", KEY_F(6)},   {"\033[18~", KEY_F(7)},
        {"\033[19~", KEY_F(8)},   {"\033[20~", KEY_F(9)},   {"\033[21~", KEY_F(10)},  {"\033[23~", KEY_F(11)},
        {"\033[24~", KEY_F(12)},
    };
    for (const auto& k : pcKeys)
        define_key(k.sequence, k.key);
}

// The next key curses has without waiting (its wget_wch status and key);
// false when none has arrived.
bool arrivedKey(int& status, wint_t& key)
{
    nodelay(stdscr, TRUE);
    status = wget_wch(stdscr, &key);
    nodelay(stdscr, FALSE);
    return status != ERR;
}

// Gives a key back to curses for the next read; keys given back come back
// last first.
void giveBack(int status, wint_t key)
{
    if (status == KEY_CODE_YES)
        ungetch(static_cast<int>(key));
    else
        unget_wch(static_cast<wchar_t>(key));
}

// Whether the key is the plain character from `low` to `high`.
bool charIn(int status, wint_t key, wint_t low, wint_t high)
{
    return status == OK && key >= low && key <= high;
}

// Just after an ESC: when '[' (CSI) or 'O' (SS3) and more bytes arrived with
// it, the rest of a key that no definition names. It is read up to its final
// byte, as far as it has arrived, and dropped (true), so that none of its
// bytes acts as a hot key or as typed text. Anything else is given back to
// be read as keys (false): an introducer alone is a key.
bool dropUnknownSequence()
{
    int introStatus = 0;
    wint_t intro = 0;
    if (!arrivedKey(introStatus, intro))
        return false;
    int status = 0;
    wint_t key = 0;
    const bool csi = charIn(introStatus, intro, '[', '[');
    if (!csi && !charIn(introStatus, intro, 'O', 'O')) {
        giveBack(introStatus, intro);
        return false;
    }
    const auto inside = [&] { return charIn(status, key, 0x40, 0x7E) || (csi && charIn(status, key, 0x20, 0x3F)); };
    if (!arrivedKey(status, key) || !inside()) {
        if (status != ERR)
            giveBack(status, key);
        giveBack(introStatus, intro);
        return false;
    }
    // Parameter and intermediate bytes (CSI only), then one final byte.
    while (!charIn(status, key, 0x40, 0x7E)) {
        if (!arrivedKey(status, key))
            return true;
        if (!inside()) {
            giveBack(status, key);  // a key of its own
            return true;
        }
    }
    return true;
}

// Without colours the selection bar and other text on light grey show in
// reverse video, as a monochrome PC display shows them.
bool showsReversed(uint8_t attr)
{
    return ((attr >> 4) & 7) == 7;
}

// After a blocking read failed: whether the keyboard is gone (end of file,
// hang-up, a read error) rather than a signal having broken the wait. A
// failure that a signal caused comes back twice from curses: once with
// EINTR, and once more, without a read, from curses' own queue.
bool inputGone(int readError)
{
    if (readError == EINTR)
        return false;
    if (readError != 0)
        return true;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) < 0)
        return errno != EINTR;
    if (input.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    if (!(input.revents & POLLIN))
        return false;  // nothing at the input: the failure was a signal's
    int waiting = 0;
    return ioctl(STDIN_FILENO, FIONREAD, &waiting) < 0 || waiting <= 0;  // readable but empty: end of file
}

// A pipe whose read end a wait for a key watches beside the terminal: a
// byte written to it ends the wait (made with the first screen, kept).
volatile std::sig_atomic_t wakeReadEnd = -1;
volatile std::sig_atomic_t wakeWriteEnd = -1;

void makeWakePipe()
{
    int ends[2];
    if (wakeReadEnd >= 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wakeWriteEnd = ends[1];
    wakeReadEnd = ends[0];
}

// Waits until the terminal has input (or an end of file, a hang-up or an
// error, which the read then tells); false when a signal broke the wait or
// the wait was woken.
bool waitForInput()
{
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeReadEnd, POLLIN, 0}};
    const int watched = wakeReadEnd >= 0 ? 2 : 1;
    if (poll(fds, static_cast<nfds_t>(watched), -1) < 0)
        return errno != EINTR;
    return watched == 1 || fds[1].revents == 0;
}

// Holds back SIGWINCH for its lifetime. Curses reads the terminal's size
// before it sets up its handler of the signal that tells of a new size, and
// until then the signal is ignored: a terminal resized in between would keep
// a screen of the old size. Held back, the signal waits and reaches the
// handler once the hold ends.
class sizeSignalHold {
public:
    sizeSignalHold()
    {
        sigset_t winch;
        sigemptyset(&winch);
        sigaddset(&winch, SIGWINCH);
        held_ = sigprocmask(SIG_BLOCK, &winch, &previous_) == 0;
    }
    ~sizeSignalHold()
    {
        if (held_)
            sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    sizeSignalHold(const sizeSignalHold&) = delete;
    sizeSignalHold& operator=(const sizeSignalHold&) = delete;

private:
    sigset_t previous_{};
    bool held_ = false;
};

}  // namespace

void cursesScreen::wakeWait()
{
    const int end = wakeWriteEnd;
    if (end < 0)
        return;
    const char byte = 1;
    const ssize_t written = write(end, &byte, 1);  // a full pipe wakes as well
    static_cast<void>(written);
}

void cursesScreen::clearWake()
{
    const int end = wakeReadEnd;
    if (end < 0)
        return;
    char bytes[64];
    while (read(end, bytes, sizeof bytes) > 0) {
    }
}

int cursesScreen::start()
{
    makeWakePipe();
    const sizeSignalHold hold;
    if (!std::getenv("ESCDELAY"))
        setenv("ESCDELAY", "0", 1);
    const char* term = std::getenv("TERM");
    board_ = term && (std::strcmp(term, "linux") == 0 || std::strcmp(term, "cons25") == 0);
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // newterm, unlike initscr, gives an unknown terminal back to the
    // program instead of ending it; the terminal's description is looked
    // up first, as newterm's failure would leave its own memory behind.
    int lookup = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &lookup) != OK)
        return screenUnavailable;
    del_curterm(cur_term);
    if (!newterm(nullptr, stdout, stdin))
        return screenUnavailable;
    keypad(stdscr, TRUE);
    defineKeypadKeys();
    nodelay(stdscr, FALSE);
    nonl();
    cbreak();
    noecho();
    int result = start_color();
    colors_ = has_colors();
    running_ = true;
    columns_ = rows_ = 0;
    written_.clear();
    syncSize();
    return result;
}

void cursesScreen::stop()
{
    if (!running_)
        return;
    wrefresh(stdscr);
    endwin();
    running_ = false;
}

void cursesScreen::syncSize()
{
    int c = getmaxx(stdscr);
    int r = getmaxy(stdscr);
    if (c == columns_ && r == rows_)
        return;
    std::vector<cell> next(static_cast<size_t>(c) * r);
    for (int y = 0; y < r && y < rows_; ++y)
        for (int x = 0; x < c && x < columns_; ++x)
            next[y * c + x] = written_[y * columns_ + x];
    written_.swap(next);
    columns_ = c;
    rows_ = r;
}

void cursesScreen::redrawResized()
{
    syncSize();
    clearok(curscr, TRUE);  // what the terminal shows now is unknown
    wrefresh(stdscr);
}

point cursesScreen::size()
{
    if (!running_)
        return {-1, -1};
    syncSize();
    return {columns_, rows_};
}

void cursesScreen::putCell(int x, int y, cell c)
{
    if (!running_ || x < 0 || y < 0 || x >= columns_ || y >= rows_)
        return;
    written_[y * columns_ + x] = c;
    attr_t attrs = 0;
    if (c.attr & attrBright)
        attrs |= A_BOLD;
    if (c.attr & attrBlink)
        attrs |= A_BLINK;
    if (!colors_ && showsReversed(c.attr))
        attrs |= A_REVERSE;
    short pair = static_cast<short>(colorPairFor(c.attr));
    if (utf8_) {
        wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(c.ch)), 0};
        cchar_t cc;
        setcchar(&cc, text, attrs, pair, nullptr);
        mvwadd_wch(stdscr, y, x, &cc);
    } else {
        narrowGlyph g = cp437ToNarrow(c.ch, board_);
        chtype ch = g.acs ? NCURSES_ACS(g.ch) : static_cast<chtype>(static_cast<unsigned char>(g.ch));
        mvwaddch(stdscr, y, x, ch | attrs | COLOR_PAIR(pair));
    }
}

cell cursesScreen::getCell(int x, int y)
{
    if (!running_ || x < 0 || y < 0 || x >= columns_ || y >= rows_)
        return {};
    return written_[y * columns_ + x];
}

void cursesScreen::flush()
{
    if (!running_)
        return;
    wmove(stdscr, 0, 0);
    wrefresh(stdscr);
}

point cursesScreen::cursor()
{
    if (!running_)
        return {-1, -1};
    return {getcurx(stdscr), getcury(stdscr)};
}

void cursesScreen::moveCursor(point p)
{
    if (running_)
        wmove(stdscr, p.y(), p.x());
}

int cursesScreen::setCursorVisible(bool visible)
{
    return running_ ? curs_set(visible ? 1 : 0) : -1;
}

void cursesScreen::definePair(int n, int fg, int bg)
{
    if (running_)
        init_pair(static_cast<short>(n), static_cast<short>(fg), static_cast<short>(bg));
}

int cursesScreen::translate(int status, unsigned key)
{
    if (status == ERR)
        return keyNone;
    if (status == KEY_CODE_YES && key == KEY_RESIZE) {
        redrawResized();
        return keyResize;
    }
    if (status == KEY_CODE_YES)
        return static_cast<int>(key);
    if (key < 0x80)
        return static_cast<int>(key);
    // A typed character: its code page 437 byte, when it has one.
    int b = unicodeToCp437(static_cast<char32_t>(key));
    return b > 0 && b != 0xE0 ? b : -2;
}

int cursesScreen::pollKey()
{
    if (!running_)
        return keyNone;
    for (;;) {
        int status = 0;
        wint_t key = 0;
        arrivedKey(status, key);
        int code = translate(status, key);
        if (code == keyEsc && dropUnknownSequence())
            continue;
        if (code != -2)
            return code;
    }
}

int cursesScreen::waitKey()
{
    if (!running_)
        return keyNone;
    for (;;) {
        // A key curses holds already, or one at the input, is taken at once;
        // else the wait watches the terminal and the wake pipe together, so a
        // wake just before it still ends it.
        const int ready = pollKey();
        if (ready != keyNone)
            return ready;
        if (!waitForInput())
            return keyInterrupted;
        wint_t key = 0;
        errno = 0;  // tells a failed read from an answer out of curses' queue
        int status = wget_wch(stdscr, &key);
        if (status == ERR)
            return inputGone(errno) ? keyNone : keyInterrupted;
        int code = translate(status, key);
        if (code == keyEsc && dropUnknownSequence())
            continue;
        if (code != -2)
            return code;
    }
}

}  // namespace tui
