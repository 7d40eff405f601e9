/*
 * Builds one test's sandbox and runs a command in it. launch prepares device placeholders, a
 * /dev/log datagram listener, replacement /etc files and the argv and environment arrays, then
 * forks a holder. The holder unshares mount, network and host name namespaces, binds or overlays
 * files, may enter a process namespace, then forks the foreground command and reaps every
 * descendant. The holder reports in text lines appended to a status file, which readStatus
 * re-parses on each poll; the waits, servicePid, reaped and the network helpers all depend on it.
 * drain moves log datagrams into records_, and network work runs on threads that setns through
 * nsFd_, which is opened once "ready" appears.
 */
#include "daemon_sandbox.h"

#include "wait_until.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef DULM_PATH
#error "DULM_PATH must name the dulm program"
#endif

// The test's own environment, copied into the command's envp except where `environment` overrides
// a name.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each name gets an empty placeholder file in the sandbox's dev directory, and the machine's
// device of that name is bound over it inside the namespace.
const char* const deviceNames[] = {"null", "zero", "full", "random", "urandom", "tty"};

// Symlinks made in the sandbox's dev directory: link name, then target.
const char* const deviceLinks[][2] = {
    {"fd", "/proc/self/fd"}, {"stdin", "/proc/self/fd/0"},
    {"stdout", "/proc/self/fd/1"}, {"stderr", "/proc/self/fd/2"},
};

// Host files replaced inside the sandbox: sandbox file name and real path.
const char* const etcFiles[][2] = {
    {"hosts", "/etc/hosts"},       {"passwd", "/etc/passwd"},
    {"group", "/etc/group"},       {"shadow", "/etc/shadow"},
    {"nsswitch.conf", "/etc/nsswitch.conf"},
};

void writeFile(const std::string& path, const std::string& text)
{
    // Creates or truncates; a file that cannot be opened is skipped without error.
    std::ofstream(path, std::ios::binary) << text;
}

// Writes a short text to a descriptor (in the forked holder: no allocation).
void say(int fd, const char* a, long n = -1, long m = -1)
{
    char line[96];
    int len;
    if (m >= 0)
        len = std::snprintf(line, sizeof line, "%s %ld %ld\n", a, n, m);
    else if (n >= 0)
        len = std::snprintf(line, sizeof line, "%s %ld\n", a, n);
    else
        len = std::snprintf(line, sizeof line, "%s\n", a);
    // A failed status write is ignored: the holder has no other channel to report it.
    if (write(fd, line, static_cast<size_t>(len)) < 0) {
    }
}

// A new network namespace has its loopback down: this reads the flags of "lo", adds IFF_UP and
// writes them back. It returns false if the socket or either ioctl fails.
bool loopbackUp()
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq r{};
    std::strcpy(r.ifr_name, "lo");
    bool ok = ioctl(s, SIOCGIFFLAGS, &r) == 0;
    r.ifr_flags = static_cast<short>(r.ifr_flags | IFF_UP);
    ok = ok && ioctl(s, SIOCSIFFLAGS, &r) == 0;
    close(s);
    return ok;
}

// Detaches, in the sandbox's mount namespace, every emulator mount but the
// one at `keep` (empty: all). The namespace starts with a copy of every
// mount, other tests' emulators among them, and a copy would hold such an
// emulator's connection open after its test unmounted it, until this
// sandbox ends. Runs in the forked holder: no allocation.
void detachOtherEmulators(const char* keep)
{
    // Static so the 256 KiB buffer needs neither the stack nor the heap; mountinfo text past its
    // size is not read.
    static char table[1 << 18];
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    size_t used = 0;
    // One byte is kept back for the terminator written after the loop.
    for (ssize_t n; used < sizeof table - 1 && (n = read(fd, table + used, sizeof table - 1 - used)) > 0;)
        used += static_cast<size_t>(n);
    close(fd);
    table[used] = '\0';
    for (char* line = table; *line;) {
        char* end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        // "id parent dev root mountpoint options ... - fstype source ..."
        char* field = line;
        // Skipping four spaces lands on the fifth field, the mount point; field becomes null when
        // the line has fewer fields.
        for (int i = 0; i < 4 && field; ++i)
            if ((field = std::strchr(field, ' ')))
                ++field;
        // " - " ends the optional fields, and the filesystem type follows it.
        char* separator = std::strstr(line, " - ");
        if (field && separator && std::strncmp(separator + 3, "fuse.kzmsim ", 12) == 0) {
            char* fieldEnd = std::strchr(field, ' ');
            // A mount point with nothing after it ends the whole scan, not just this line.
            if (!fieldEnd)
                break;
            *fieldEnd = '\0';
            // Decode the octal escapes of the mount point (\040 for a space).
            char* out = field;
            for (const char* in = field; *in; ++out) {
                // Decodes in place, since each escape shrinks four bytes to one: "\040" gives
                // 4*8+0 = 32, a space.
                if (in[0] == '\\' && in[1] && in[2] && in[3]) {
                    *out = static_cast<char>((in[1] - '0') * 64 + (in[2] - '0') * 8 + (in[3] - '0'));
                    in += 4;
                } else {
                    *out = *in++;
                }
            }
            *out = '\0';
            // With an empty keep, every matching mount point differs from it, so all are detached.
            // The detach is lazy and stays in this namespace because "/" was made private first.
            if (std::strcmp(field, keep) != 0)
                umount2(field, MNT_DETACH);
        }
        // The last line may lack a newline; then line moves to its terminator and the loop ends.
        line = end ? end + 1 : line + std::strlen(line);
    }
}

// Writes the whole text to a new file (in the forked holder: no allocation).
bool writeNewFile(const char* path, const std::string& text, mode_t mode)
{
    // The mode applies only when the file is created. Writes retry on EINTR and stop on an error
    // or a zero write; the result is true only when every byte went out, so empty text gives true.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == text.size();
}

// Holds the service port with a listener that the service does not inherit.
bool listenOnServicePort()
{
    // The socket stays open for the holder's whole life to keep the port taken; SOCK_CLOEXEC keeps
    // it out of the command after execve. It binds every address on port 11798, backlog 1.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(11798);
    return s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 1) == 0;
}

// Children of a process, from /proc.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        // Only numeric entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = readFile(e.path().string() + "/stat");
        // The command name in stat may hold spaces and parentheses, so the state and parent id are
        // read after the last ')'. Zombies are left out.
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z')
            out.push_back(std::stoi(name));
    }
    return out;
}

// A bound as the milliseconds of a wait; none left is 0.
int millisecondsOf(std::chrono::milliseconds bound)
{
    // A bound already past is clamped to 0, e.g. -5 ms gives 0.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(bound.count(), 0));
}

}  // namespace

std::string readFile(const std::string& path)
{
    // A missing file gives an empty stream, so the result is the empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int exitCodeOf(int status)
{
    // For example, a death by SIGKILL (9) gives 137; a stopped or continued status gives -1.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool answersPacket(int fd)
{
    // The bytes not listed are zero. MSG_NOSIGNAL turns a closed peer into a false result instead
    // of SIGPIPE. Each poll waits at most 3 s for the rest of the 57-byte reply.
    uint8_t packet[57] = {57, 0, 0x34, 0x12};
    if (send(fd, packet, sizeof packet, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof packet))
        return false;
    uint8_t reply[57];
    size_t got = 0;
    while (got < sizeof reply) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0)
            return false;
        ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return reply[6] == 3 && reply[7] == 0;
}

bool pidLimitsPerNamespace()
{
    utsname u{};
    int major = 0, minor = 0;
    // Reads "major.minor" from the release: "6.14.3" and "7.0" pass, "6.9" and "5.15" do not.
    return uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 14));
}

bool aRequestWaits(int pid)
{
    // Each task's syscall file starts with the number of the call it is blocked in. A running task
    // shows text, the extraction fails and it is not counted. A vanished process sets ec and gives
    // false.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "syscall");
        long number = -1;
        if (in >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep))
            return true;
    }
    return false;
}

DaemonSandbox::DaemonSandbox()
{
    char tmpl[] = "/tmp/dulmsbXXXXXX";
    // On failure dir_ stays empty, so launch refuses and the destructor removes nothing.
    if (mkdtemp(tmpl))
        dir_ = tmpl;
}

DaemonSandbox::~DaemonSandbox()
{
    // A service still running is killed first: the holder's children are the foreground, the
    // service or, with privatePids, the namespace's first process. The holder then has 5 s to end
    // before it is killed and reaped here.
    if (holder_ > 0 && !holderDone_) {
        if (!svcEnded_)
            for (pid_t p : childrenOf(holder_))
                kill(p, SIGKILL);
        if (serviceExit(5s) < 0 && !holderDone_) {
            kill(holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
    }
    if (nsFd_ >= 0)
        close(nsFd_);
    if (logFd_ >= 0)
        close(logFd_);
    // Removal comes after the holder is gone, since its mounts used this directory.
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool DaemonSandbox::start(const std::vector<std::string>& args, bool withConfigOption)
{
    // DULM_PATH is argv[0] and also the path given to execve.
    std::vector<std::string> argStrings{DULM_PATH};
    if (withConfigOption) {
        argStrings.push_back("-f");
        argStrings.push_back(path("dulm.conf"));
    }
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    return launch(std::move(argStrings));
}

bool DaemonSandbox::startCommand(const std::vector<std::string>& command)
{
    // An empty command would leave no argv[0] to execute.
    return !command.empty() && launch(command);
}

bool DaemonSandbox::launch(std::vector<std::string> argStrings)
{
    // A limit written where the kernel keeps one for the whole machine would be the machine's.
    if (dir_.empty() || (pidLimit > 0 && (!privatePids || !pidLimitsPerNamespace())))
        return false;
    // Placeholders are created on the host side, as targets for the binds made inside the
    // namespace.
    const std::string dev = path("dev");
    std::filesystem::create_directory(dev);
    for (const char* d : deviceNames)
        writeFile(dev + "/" + d, "");
    for (const auto& link : deviceLinks)
        symlink(link[1], (dev + "/" + link[0]).c_str());
    // The listener standing for /dev/log.
    logFd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    std::snprintf(un.sun_path, sizeof un.sun_path, "%s/log", dev.c_str());
    if (logFd_ < 0 || bind(logFd_, reinterpret_cast<sockaddr*>(&un), sizeof un) != 0)
        return false;

    // These copies serve as bind sources without privateEtc; with it, the overlay's upper layer
    // receives the texts instead.
    writeFile(path("dulm.conf"), config);
    writeFile(path("hosts"), hosts);
    writeFile(path("passwd"), passwd);
    writeFile(path("group"), group);
    writeFile(path("shadow"), shadow);
    const std::string nsswitch = "passwd: files\ngroup: files\nshadow: files\nhosts: files\n";
    writeFile(path("nsswitch.conf"), nsswitch);

    // Everything the forked holder needs is prepared here, before the fork.
    std::vector<char*> argv;
    // The pointers refer to argStrings, which the forked holder's memory still holds when it calls
    // execve.
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> given = environment;
    if (!procRoot.empty())
        given.push_back("KZMH_PROC_ROOT=" + procRoot);
    // An entry matches a given one when their texts agree up to and including the first '='. With
    // "TZ=UTC" given, the test's "TZ=..." is dropped and "TZX=1" is kept.
    const auto isGiven = [&](const char* e) {
        return std::any_of(given.begin(), given.end(), [e](const std::string& g) {
            const size_t name = g.find('=');
            return std::strncmp(e, g.c_str(), name + 1) == 0;
        });
    };
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        if (!isGiven(*e))
            envStrings.emplace_back(*e);
    // The given entries come last, after the surviving inherited ones.
    envStrings.insert(envStrings.end(), given.begin(), given.end());
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::pair<std::string, std::string>> binds;
    for (const char* d : deviceNames)
        binds.emplace_back(std::string("/dev/") + d, dev + "/" + d);
    std::vector<std::pair<std::string, std::string>> etcBinds;
    // Without privateEtc, each sandbox file is bound over the real path.
    if (!privateEtc)
        for (const auto& f : etcFiles)
            etcBinds.emplace_back(path(f[0]), f[1]);
    // A private /etc: an overlay on the machine's, its writable layer on a
    // memory filesystem of the sandbox's own, holding the sandbox's files.
    const std::string etcLayer = path("etc-layer"), etcUpper = etcLayer + "/upper", etcWork = etcLayer + "/work";
    const std::string overlayOptions = "lowerdir=/etc,upperdir=" + etcUpper + ",workdir=" + etcWork;
    struct LayerFile {
        std::string path;
        // Points at a member or at nsswitch; both outlive every use in the holder.
        const std::string* text;
        mode_t mode;
    };
    std::vector<LayerFile> layerFiles;
    std::vector<std::string> emptiedDirs;
    if (privateEtc) {
        std::filesystem::create_directory(etcLayer);
        const std::pair<const char*, const std::string*> texts[] = {
            {"hosts", &hosts}, {"passwd", &passwd}, {"group", &group}, {"nsswitch.conf", &nsswitch},
            {"shadow", &shadow}, {"gshadow", &gshadow}};
        for (const auto& [name, text] : texts)
            if (!text->empty())
                layerFiles.push_back({etcUpper + "/" + name, text, std::strstr(name, "shadow") ? 0600u : 0644u});
        for (const char* d : {"/var/log", "/var/mail", "/home"})
            if (std::filesystem::is_directory(std::filesystem::symlink_status(d)))
                emptiedDirs.emplace_back(d);
    }
    const std::string inPath = input.empty() ? std::string("/dev/null") : path("stdin");
    if (!input.empty())
        writeFile(inPath, input);
    const std::string statusPath = path("status"), outPath = path("stdout"), errPath = path("stderr");
    // Append mode keeps each report a whole line at the end. CLOEXEC keeps the descriptor from the
    // command, and the test side reads the file by path.
    const int statusFd = open(statusPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (statusFd < 0)
        return false;

    holder_ = fork();
    if (holder_ < 0) {
        close(statusFd);
        return false;
    }
    if (holder_ == 0) {
        // From here on, only the holder runs.
        if (unshare(CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWUTS) != 0) {
            say(statusFd, "fail unshare", errno);
            _exit(100);
        }
        // A recursively private "/" keeps every later mount and detach out of the machine's
        // namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            sethostname(hostName.c_str(), hostName.size()) != 0 || !loopbackUp()) {
            say(statusFd, "fail setup", errno);
            _exit(100);
        }
        // The emulator mount at procRoot, if it is one, is left in place.
        detachOtherEmulators(procRoot.c_str());
        for (const auto& b : binds)
            if (mount(b.first.c_str(), b.second.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                say(statusFd, "fail bind device", errno);
                _exit(100);
            }
        // Devices go onto the placeholders before the dev tree covers /dev; the other order would
        // bind the covered placeholders to themselves.
        if (mount(dev.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            say(statusFd, "fail bind dev", errno);
            _exit(100);
        }
        for (const auto& b : etcBinds)
            if (mount(b.first.c_str(), b.second.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                say(statusFd, "fail bind etc", errno);
                _exit(100);
            }
        if (privateEtc) {
            // The upper and work directories sit on one tmpfs, as overlayfs requires, and all
            // writes to /etc go there.
            if (mount("tmpfs", etcLayer.c_str(), "tmpfs", 0, "mode=0700") != 0 || mkdir(etcUpper.c_str(), 0755) != 0 ||
                mkdir(etcWork.c_str(), 0700) != 0) {
                say(statusFd, "fail etc layer", errno);
                _exit(100);
            }
            for (const auto& f : layerFiles)
                if (!writeNewFile(f.path.c_str(), *f.text, f.mode)) {
                    say(statusFd, "fail etc file", errno);
                    _exit(100);
                }
            if (mount("overlay", "/etc", "overlay", 0, overlayOptions.c_str()) != 0) {
                say(statusFd, "fail overlay etc", errno);
                _exit(100);
            }
            for (const auto& d : emptiedDirs)
                if (mount("tmpfs", d.c_str(), "tmpfs", 0, "mode=0755") != 0) {
                    say(statusFd, "fail empty dir", errno);
                    _exit(100);
                }
        }
        if (privatePids) {
            // A new process namespace takes effect only for children, so the next fork makes its
            // first process.
            if (unshare(CLONE_NEWPID) != 0) {
                say(statusFd, "fail unshare pid", errno);
                _exit(100);
            }
            const pid_t init = fork();
            if (init < 0) {
                say(statusFd, "fail fork init", errno);
                _exit(100);
            }
            if (init > 0) {
                // The holder stays outside to wait for that process, then exits 0, so serviceExit
                // sees the holder end once the namespace is empty.
                while (waitpid(init, nullptr, 0) < 0 && errno == EINTR) {
                }
                _exit(0);
            }
            // The namespace's first process reaps its orphans; its /proc
            // shows the namespace's processes only.
            if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                say(statusFd, "fail mount proc", errno);
                _exit(100);
            }
            // This pid_max belongs to the new namespace only where pidLimitsPerNamespace holds,
            // which launch checked.
            if (pidLimit > 0 && !writeNewFile("/proc/sys/kernel/pid_max", std::to_string(pidLimit), 0644)) {
                say(statusFd, "fail pid limit", errno);
                _exit(100);
            }
        }
        if (occupyServicePort && !listenOnServicePort()) {
            say(statusFd, "fail occupy port", errno);
            _exit(100);
        }
        // The detached service is re-parented to this holder, which reaps it.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Written once the namespaces are complete; on reading it, the test opens
        // /proc/<holder>/ns/net.
        say(statusFd, "ready");
        pid_t fg = fork();
        if (fg == 0) {
            int in = open(inPath.c_str(), O_RDONLY);
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Standard input, output and error are replaced by the input file and the two output
            // files.
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execve(argv[0], argv.data(), envp.data());
            // 127 reports an execve that failed.
            _exit(127);
        }
        int st = 0;
        while (waitpid(fg, &st, 0) < 0 && errno == EINTR) {
        }
        // "fg <status>" with the raw wait status, which exitCodeOf decodes.
        say(statusFd, "fg", st);
        for (;;) {
            // Reaps every remaining descendant until none is left (ECHILD), reporting each as "svc
            // <pid> <status>"; with privatePids the ids are the namespace's.
            pid_t p = wait(&st);
            if (p < 0 && errno == EINTR)
                continue;
            if (p < 0)
                break;
            say(statusFd, "svc", p, st);
        }
        _exit(0);
    }
    close(statusFd);
    return true;
}

void DaemonSandbox::readStatus()
{
    // Each call re-reads the whole file. Later lines overwrite earlier values, so the result
    // matches one full read, but each "fail" line is printed again on every call.
    std::istringstream in(readFile(path("status")));
    std::string word;
    while (in >> word) {
        if (word == "fg") {
            in >> fgStatus_;
        } else if (word == "svc") {
            in >> svcPid_ >> svcStatus_;
            svcEnded_ = true;
            reaped_[svcPid_] = svcStatus_;
        } else if (word == "ready" && nsFd_ < 0) {
            // Opened only once, and only after "ready", when the holder's network namespace is
            // final.
            nsFd_ = open(("/proc/" + std::to_string(holder_) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        } else if (word == "fail") {
            std::string rest;
            std::getline(in, rest);
            std::fprintf(stderr, "sandbox failed: %s\n", rest.c_str());
        }
    }
}

int DaemonSandbox::foregroundExit(std::chrono::milliseconds bound)
{
    const bool ended = kzmtest::waitUntil(
        [&] {
            readStatus();
            return fgStatus_ >= 0;
        },
        millisecondsOf(bound));
    return ended ? exitCodeOf(fgStatus_) : -1;
}

int DaemonSandbox::serviceExit(std::chrono::milliseconds bound)
{
    const bool ended = kzmtest::waitUntil(
        [&] { return holderDone_ = holderDone_ || waitpid(holder_, nullptr, WNOHANG) == holder_; },
        millisecondsOf(bound));
    if (!ended)
        return -1;
    readStatus();
    // The status is the one from the last "svc" line read, i.e. the last descendant reaped.
    return svcEnded_ ? exitCodeOf(svcStatus_) : -1;
}

int DaemonSandbox::servicePid(std::chrono::milliseconds bound)
{
    const bool found = kzmtest::waitUntil(
        [&] {
            readStatus();
            // Until a "svc" line names it, the service is sought in /proc after the foreground
            // ended; with privatePids, the holder's child is the namespace's first process and the
            // service is that process's child. Only the first child is taken.
            if (svcPid_ <= 0 && fgStatus_ >= 0) {
                // With a process namespace, the service is a child of its first process.
                auto kids = childrenOf(holder_);
                if (privatePids && !kids.empty())
                    kids = childrenOf(kids.front());
                if (!kids.empty())
                    svcPid_ = kids.front();
            }
            return svcPid_ > 0;
        },
        millisecondsOf(bound));
    return found ? svcPid_ : 0;
}

void DaemonSandbox::drain()
{
    char buf[2048];
    for (;;) {
        // Stops on EAGAIN or any error. Datagrams over 2047 bytes are truncated.
        ssize_t n = recv(logFd_, buf, sizeof buf - 1, 0);
        if (n <= 0)
            return;
        std::string raw(buf, static_cast<size_t>(n));
        LogRecord r;
        // "<PRI>" holds facility*8 + severity, so "<30>" gives 30 & 7 = 6.
        if (raw.size() > 2 && raw[0] == '<')
            r.severity = std::atoi(raw.c_str() + 1) & 7;
        // The pid follows "dulm[" and the message follows "]: "; without both, the whole datagram
        // is the text.
        size_t tag = raw.find("dulm[");
        size_t colon = raw.find("]: ", tag);
        if (tag != std::string::npos && colon != std::string::npos) {
            r.pid = std::atoi(raw.c_str() + tag + 5);
            r.text = raw.substr(colon + 3);
        } else {
            r.text = raw;
        }
        records_.push_back(r);
    }
}

std::vector<LogRecord> DaemonSandbox::records()
{
    drain();
    return records_;
}

std::vector<LogRecord> DaemonSandbox::recordsFrom(size_t first)
{
    drain();
    // A start past the end gives an empty result.
    return {records_.begin() + static_cast<std::ptrdiff_t>(std::min(first, records_.size())), records_.end()};
}

bool DaemonSandbox::waitForRecord(const std::string& text, std::chrono::milliseconds bound)
{
    // Kept across polls, so each record is compared only once.
    size_t checked = 0;
    return drainUntil(
        [&] {
            for (; checked < records_.size(); ++checked)
                if (records_[checked].text == text)
                    return true;
            return false;
        },
        bound);
}

bool DaemonSandbox::waitForRecordsPast(size_t count, std::chrono::milliseconds bound)
{
    return drainUntil([&] { return records_.size() > count; }, bound);
}

bool DaemonSandbox::drainUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    // The deadline is fixed once, and the drain runs before the first check, so a zero bound still
    // looks once.
    const auto until = Clock::now() + bound;
    for (;;) {
        drain();
        if (done())
            return true;
        // Rounded up so that 0.4 ms left waits 1 ms rather than giving up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        // Wakes as soon as the next record comes.
        pollfd p{logFd_, POLLIN, 0};
        // An interrupted poll just runs the loop again.
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
    }
}

int DaemonSandbox::connectFrom(const std::string& source, std::chrono::milliseconds bound)
{
    // Fixed before the first wait, so both the namespace wait and the connect retries share one
    // bound.
    const auto until = Clock::now() + bound;
    if (!kzmtest::waitUntil([&] { return readStatus(), nsFd_ >= 0; }, millisecondsOf(bound)))
        return -1;
    int fd = -1;
    // Network namespaces belong to threads: a short-lived thread enters the
    // sandbox's network and makes the socket there.
    std::thread t([&] {
        if (setns(nsFd_, CLONE_NEWNET) != 0)
            return;
        // The caller sees -1 when no connection came within the bound.
        static_cast<void>(kzmtest::waitUntil(
            [&] {
                int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in src{}, dst{};
                src.sin_family = dst.sin_family = AF_INET;
                inet_pton(AF_INET, source.c_str(), &src.sin_addr);
                inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
                dst.sin_port = htons(11798);
                if (bind(s, reinterpret_cast<sockaddr*>(&src), sizeof src) == 0 &&
                    connect(s, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == 0) {
                    fd = s;
                    return true;
                }
                // A refused attempt closes its socket, and the next poll makes a new one.
                close(s);
                return false;
            },
            millisecondsOf(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()))));
    });
    t.join();
    return fd;
}

bool DaemonSandbox::inNetwork(const std::function<void()>& fn, std::chrono::milliseconds bound)
{
    if (!kzmtest::waitUntil([&] { return readStatus(), nsFd_ >= 0; }, millisecondsOf(bound)))
        return false;
    bool entered = false;
    std::thread t([&] {
        // Only this thread joins the namespace, and it ends after fn, so the calling thread's
        // network is unchanged.
        if (setns(nsFd_, CLONE_NEWNET) != 0)
            return;
        entered = true;
        fn();
    });
    t.join();
    return entered;
}

bool DaemonSandbox::signalService(int sig)
{
    // Waits up to the default bound for the service to be found.
    int pid = servicePid();
    return pid > 0 && kill(pid, sig) == 0;
}

std::map<int, int> DaemonSandbox::reaped()
{
    readStatus();
    return reaped_;
}

std::string DaemonSandbox::standardError() const { return readFile(path("stderr")); }

std::string DaemonSandbox::standardOutput() const { return readFile(path("stdout")); }

std::string recordsText(const std::vector<LogRecord>& records)
{
    // A record's shape: its severity and text, each run of digits one '#'.
    std::vector<std::string> shapes;
    for (const LogRecord& r : records) {
        std::string s = std::to_string(r.severity) + " ";
        // Digits extend a '#' already there, so "Event 12 took 305" becomes "6 Event # took #".
        for (char c : r.text)
            if (!std::isdigit(static_cast<unsigned char>(c)) || s.back() != '#')
                s += std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
        shapes.push_back(s);
    }
    const auto line = [&](size_t i) {
        return "  <" + std::to_string(records[i].severity) + "> " + records[i].text + "\n";
    };
    std::string out;
    for (size_t i = 0; i < records.size();) {
        size_t period = 1, length = 1;
        // Tries runs repeating every record (p = 1) or every pair (p = 2), rounded down to whole
        // periods; a run must span at least three periods and beat the best so far.
        for (size_t p : {1, 2}) {
            size_t end = std::min(i + p, records.size());
            while (end < records.size() && shapes[end] == shapes[end - p])
                ++end;
            const size_t run = (end - i) / p * p;
            if (run >= 3 * p && run > length)
                period = p, length = run;
        }
        // With shapes A A A A A, p = 1 gives length 5, and p = 2 gives 4, which is not longer. So
        // the output is the first record, "... 3 more records alike ...", and the last.
        if (length < 3 * period) {
            out += line(i++);
            continue;
        }
        for (size_t k = 0; k < period; ++k)
            out += line(i + k);
        out += "  ... " + std::to_string(length - 2 * period) + " more records alike ...\n";
        for (size_t k = length - period; k < length; ++k)
            out += line(i + k);
        i += length;
    }
    return out;
}
