// A library preloaded into the program (LD_PRELOAD) that holds it still at
// one chosen moment of a box's life, so that a test can send it a signal
// exactly there, whatever the machine's speed:
//
//   MERONG_PAUSE_AT=box-modes  before the box sets its terminal modes
//                  frame      before the write that draws the box's frame
//                             (its close mark)
//                  leave      before the write that gives the screen back
//                  reply-read before the first read of the terminal, a
//                             byte at a time, once the box has given the
//                             screen back (where a reply is read after it)
//                  page-end   (preloaded into xterm) before the dump of its
//                             screen (*.xhtml) is closed, its end still
//                             unwritten
//                  sleeps     after each of the program's sleeps, every
//                             time: its stages held on the screen until
//                             the test has seen them
//                  asked      after the first write that asks the terminal
//                             (with a device attributes request) is done
//                  asks       never held: each write that asks the terminal
//                             (with a device attributes request) noted as
//                             asked-N (from 1), holding the time it began
//                             on the monotonic clock, in nanoseconds: when
//                             the program's wait for the replies begins, at
//                             the earliest; and each reply to such a request
//                             read whole (the last of a batch) as an empty
//                             answered-N
//   (several moments apart with commas: "leave,asks")
//   MERONG_PAUSE_DIR=folder   where "reached" is made when the moment
//                             comes, and "go" waited for (once only); for
//                             the sleeps, "slept-N" made after the N-th
//                             (from 1), and "wake-N" waited for
//   MERONG_PAUSE_SKIP=n       the moment passed by its first n times (the
//                             first box's), 0 where not set
//
// The waiting is done with async-signal-safe calls only: the moment may
// come inside a signal handler.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string_view>

namespace {

bool paused = false;
// The alternate screen has been left: the box is gone, or going.
bool screen_left = false;

// dir/name in `path`, cut short where it would not fit.
void in_folder(char (&path)[4096], const char *dir, const char *name)
{
    path[0] = '\0';
    strncat(path, dir, sizeof path - 64);
    strcat(path, "/");
    strncat(path, name, 62);
}

// Makes the file `made` in the folder, then waits until `awaited` is there.
void hold(const char *dir, const char *made, const char *awaited)
{
    char reached[4096], go[4096];
    in_folder(reached, dir, made);
    in_folder(go, dir, awaited);
    int fd = open(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    const timespec moment = {0, 5 * 1000000L};
    while (access(go, F_OK) != 0)
        nanosleep(&moment, nullptr);
}

void pause_here()
{
    const char *dir = getenv("MERONG_PAUSE_DIR");
    if (paused || !dir)
        return;
    static long passed = 0;
    const char *skip = getenv("MERONG_PAUSE_SKIP");
    if (skip && passed++ < strtol(skip, nullptr, 10))
        return;
    paused = true;
    hold(dir, "reached", "go");
}

bool at(std::string_view moment)
{
    const char *chosen = getenv("MERONG_PAUSE_AT");
    for (std::string_view rest = chosen ? chosen : ""; !rest.empty();) {
        size_t comma = rest.find(',');
        if (rest.substr(0, comma) == moment)
            return true;
        rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
    }
    return false;
}

// Makes the folder's empty file answered-N (from 1).
void note_answered()
{
    const char *dir = getenv("MERONG_PAUSE_DIR");
    if (!dir)
        return;
    static int answered = 0;
    char name[32], path[4096];
    snprintf(name, sizeof name, "answered-%d", ++answered);
    in_folder(path, dir, name);
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
}

// Follows the bytes read from the terminal for replies to the device
// attributes request ("\e[?1;2c"), whatever pieces they come in.
void follow_replies(const char *bytes, ssize_t size)
{
    static int state = 0; // 0, or after Esc, "[", "?"
    for (ssize_t i = 0; i < size; i++) {
        char c = bytes[i];
        if (state == 3 && ((c >= '0' && c <= '9') || c == ';'))
            continue;
        if (state == 3 && c == 'c')
            note_answered();
        state = c == '\x1b' ? 1 : (state == 1 && c == '[') ? 2 : (state == 2 && c == '?') ? 3 : 0;
    }
}

// Notes the time on the monotonic clock in the folder's file asked-N,
// leaving errno as it was.
void note_asked()
{
    const char *dir = getenv("MERONG_PAUSE_DIR");
    if (!dir)
        return;
    const int saved_errno = errno;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    static int asked = 0;
    char name[32], path[4096], digits[32];
    snprintf(name, sizeof name, "asked-%d", ++asked);
    in_folder(path, dir, name);
    const int length = snprintf(digits, sizeof digits, "%lld",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // Written whole under another name first: whoever reads it finds it whole.
    char partial[4096 + 8];
    snprintf(partial, sizeof partial, "%s.part", path);
    const int fd = open(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const bool whole = length > 0 && write(fd, digits, static_cast<size_t>(length)) == length;
        close(fd);
        if (whole)
            rename(partial, path);
    }
    errno = saved_errno;
}

} // namespace

extern "C" ssize_t write(int fd, const void *buffer, size_t size)
{
    static auto real =
        reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(dlsym(RTLD_NEXT, "write"));
    std::string_view bytes(static_cast<const char *>(buffer), size);
    const bool leaving = bytes.find("\x1b[?1049l") != std::string_view::npos;
    if ((at("frame") && bytes.find("[X]") != std::string_view::npos) || (at("leave") && leaving))
        pause_here();
    screen_left = screen_left || leaving;
    const bool asks = bytes.find("\x1b[c") != std::string_view::npos;
    if (at("asks") && asks)
        note_asked();
    const ssize_t written = real(fd, buffer, size);
    if (at("asked") && asks) {
        const int saved_errno = errno;
        pause_here();
        errno = saved_errno;
    }
    return written;
}

extern "C" ssize_t read(int fd, void *buffer, size_t size)
{
    static auto real = reinterpret_cast<ssize_t (*)(int, void *, size_t)>(dlsym(RTLD_NEXT, "read"));
    if (at("reply-read") && size == 1 && screen_left && isatty(fd))
        pause_here();
    const ssize_t result = real(fd, buffer, size);
    const int saved_errno = errno;
    if (at("asks") && result > 0 && isatty(fd))
        follow_replies(static_cast<const char *>(buffer), result);
    errno = saved_errno;
    return result;
}

extern "C" int tcsetattr(int fd, int when, const termios *modes)
{
    static auto real =
        reinterpret_cast<int (*)(int, int, const termios *)>(dlsym(RTLD_NEXT, "tcsetattr"));
    if (at("box-modes") && !(modes->c_lflag & ICANON))
        pause_here();
    return real(fd, when, modes);
}

extern "C" int fclose(FILE *stream)
{
    static auto real = reinterpret_cast<int (*)(FILE *)>(dlsym(RTLD_NEXT, "fclose"));
    if (at("page-end")) {
        char link[64], name[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
        const ssize_t length = readlink(link, name, sizeof name);
        if (length > 0 && std::string_view(name, static_cast<size_t>(length)).ends_with(".xhtml"))
            pause_here();
    }
    return real(stream);
}

// The program's sleeps are the only sleeps until a time on the monotonic
// clock: each one held once it is over (not where a signal cut it short:
// the program sleeps on to the same time).
extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec *request,
                               timespec *remain)
{
    static auto real = reinterpret_cast<int (*)(clockid_t, int, const timespec *, timespec *)>(
        dlsym(RTLD_NEXT, "clock_nanosleep"));
    const int result = real(clock, flags, request, remain);
    const char *dir = getenv("MERONG_PAUSE_DIR");
    if (at("sleeps") && dir && result == 0 && clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME)) {
        static int slept = 0;
        char made[32], awaited[32];
        snprintf(made, sizeof made, "slept-%d", ++slept);
        snprintf(awaited, sizeof awaited, "wake-%d", slept);
        hold(dir, made, awaited);
    }
    return result;
}
