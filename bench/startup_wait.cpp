// Starts a program under the current X display and prints how long it took until its first
// top-level window was mapped and until that window showed painted pixels (more than one colour),
// in milliseconds: "<map> <paint>". Usage: startup_wait TITLE_PREFIX PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string TitleOf(Display* d, Window w)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(d, w, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// True when the window's middle region holds more than one colour.
bool Painted(Display* d, Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    const int cw = a.width / 2, ch = a.height / 2;
    if (cw < 2 || ch < 2) return false;
    XImage* img = XGetImage(d, w, a.width / 4, a.height / 4, cw, ch, AllPlanes, ZPixmap);
    if (!img) return false;
    const unsigned long first = XGetPixel(img, 0, 0);
    bool differs = false;
    for (int y = 0; y < ch && !differs; y += 3)
        for (int x = 0; x < cw && !differs; x += 3)
            differs = XGetPixel(img, x, y) != first;
    XDestroyImage(img);
    return differs;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: startup_wait TITLE_PREFIX PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string prefix = argv[1];
    Display* d = XOpenDisplay(nullptr);
    if (!d)
    {
        std::fprintf(stderr, "startup_wait: no X display\n");
        return 2;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);

    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double mapped = -1, painted = -1;
    Window target = 0;
    while (MsSince(t0) < 20000 && painted < 0)
    {
        while (XPending(d))
        {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !target)
            {
                const std::string title = TitleOf(d, e.xmap.window);
                if (std::getenv("STARTUP_WAIT_DEBUG"))
                    std::fprintf(stderr, "mapped 0x%lx '%s'\n", e.xmap.window, title.c_str());
                if (title.rfind(prefix, 0) == 0)
                {
                    target = e.xmap.window;
                    mapped = MsSince(t0);
                }
            }
        }
        if (target && Painted(d, target)) painted = MsSince(t0);
        if (waitpid(child, nullptr, WNOHANG) == child) break;
        usleep(1000);
    }
    // A program may take its time over an orderly exit; the measurement is over.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(d);
    if (painted < 0)
    {
        std::fprintf(stderr, "startup_wait: no painted window titled '%s...'\n", prefix.c_str());
        return 1;
    }
    std::printf("%.1f %.1f\n", mapped, painted);
    return 0;
}
