// Times what a user sees in a window, from the outside, the same way for any
// program: it reads the window's pixels from the X server and types and
// clicks through XTEST. Nothing is injected into the program measured.
//
//   window_probe launch TITLE RRGGBB -- CMD ARGS...   starts CMD; prints the
//       ms from exec to the first frame of the window TITLE in which the
//       colour RRGGBB covers 2000 pixels or more, then the child's pid;
//       leaves it running (stops it on a timeout)
//   window_probe type TITLE TEXT               types ASCII TEXT into the window
//   window_probe key TITLE KEYSYM              presses KEYSYM; prints the ms to
//       the first frame that differs from the one before the press in 100
//       pixels or more
//   window_probe wait TITLE RRGGBB [PIXELS]    waits until the colour RRGGBB
//       covers PIXELS (default 200) or more; prints the ms it waited
//   window_probe settle TITLE                  waits until no frame has differed
//       from the one before in 100 pixels or more for a second (input the
//       program has not yet taken in is then not lost to the next step)
//   window_probe click TITLE X Y RRGGBB        clicks at X,Y (window pixels);
//       prints the ms until the colour RRGGBB covers 200 pixels or more
//
// Prints "timeout" and exits 1 after 60 s without the awaited frame.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "x11_top_level.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(60);

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The window's title as UTF-8: _NET_WM_NAME where the program sets it, else
// WM_NAME in whatever encoding it was written (Chromium writes UTF8_STRING,
// which XFetchName does not return).
std::string title_of(Display* display, Window window) {
    static const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    std::string out;
    XTextProperty prop{};
    if (!XGetTextProperty(display, window, &prop, net_wm_name) || prop.nitems == 0) {
        if (prop.value) XFree(prop.value);
        prop = {};
        if (!XGetWMName(display, window, &prop)) return out;
    }
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &prop, &list, &count) >= Success && list) {
        if (count > 0) out = list[0];
        XFreeStringList(list);
    }
    if (prop.value) XFree(prop.value);
    return out;
}

Window find_window(Display* display, std::string_view title) {
    return find_top_level(display, [&](Window window) {
        XWindowAttributes attrs{};
        return title_of(display, window) == title && XGetWindowAttributes(display, window, &attrs) &&
               attrs.map_state == IsViewable && attrs.width > 100;
    });
}

// A frame's pixels as the server gives them: 0xRRGGBB in the low 24 bits.
using Pixels = std::span<const std::uint32_t>;
using Frame = std::vector<std::uint32_t>;
constexpr std::uint32_t kRgb = 0xFFFFFF;

// The server's errors arrive through one handler for the whole display. A
// window that vanished while the windows were listed is simply skipped; a
// failed shared-memory request means the probe cannot measure at all.
int shm_opcode = -1;
bool shm_failed = false;

int on_x_error(Display*, XErrorEvent* error) {
    if (error->request_code == shm_opcode) shm_failed = true;
    return 0;
}

// Grabs the window's pixels through one shared-memory image kept between
// grabs. The probe polls every millisecond on a machine that may have two
// cores; reading each frame over the socket into fresh memory took a whole
// core, which the programs measured then lacked.
class Grabber {
  public:
    explicit Grabber(Display* display) : display_(display) {}
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;
    ~Grabber() { release(); }

    // The current frame, valid until the next grab; empty while the window cannot be read.
    Pixels grab(Window window) {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(display_, window, &attrs)) return {};
        if (!image_ || image_->width != attrs.width || image_->height != attrs.height ||
            image_->depth != attrs.depth || visual_ != attrs.visual) {
            release();
            if (!attach(attrs)) return {};
        }
        if (!XShmGetImage(display_, window, image_, 0, 0, AllPlanes)) return {};
        return {reinterpret_cast<const std::uint32_t*>(image_->data),
                static_cast<std::size_t>(attrs.width) * attrs.height};
    }

  private:
    bool attach(const XWindowAttributes& attrs) {
        if (attrs.depth != 24 && attrs.depth != 32) return false;
        image_ = XShmCreateImage(display_, attrs.visual, attrs.depth, ZPixmap, nullptr, &shm_, attrs.width,
                                 attrs.height);
        // Rows without padding, so that a frame is one run of pixels.
        if (!image_ || image_->bits_per_pixel != 32 || image_->bytes_per_line != attrs.width * 4)
            return release(), false;
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height,
                            IPC_CREAT | 0600);
        if (shm_.shmid < 0) return release(), false;
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        // Marked for removal at once: it goes when both sides have let go.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (shm_.shmaddr == reinterpret_cast<char*>(-1)) return shm_.shmaddr = nullptr, release(), false;
        shm_.readOnly = False;
        if (!XShmAttach(display_, &shm_)) return release(), false;
        XSync(display_, False);
        if (shm_failed) {
            // A server on another host, or one that may not map our memory: every grab would fail.
            std::fputs("the X server refused the shared-memory image (MIT-SHM attach)\n", stderr);
            std::exit(2);
        }
        attached_ = true;
        visual_ = attrs.visual;
        return true;
    }

    void release() {
        if (attached_) XShmDetach(display_, &shm_), XSync(display_, False);
        if (shm_.shmaddr) shmdt(shm_.shmaddr);
        if (image_) image_->data = nullptr, XDestroyImage(image_);
        image_ = nullptr;
        shm_ = {};
        attached_ = false;
        visual_ = nullptr;
    }

    Display* display_;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
    Visual* visual_ = nullptr;
    bool attached_ = false;
};

bool covers(Pixels px, std::uint32_t colour, std::size_t at_least) {
    std::size_t n = 0;
    for (std::uint32_t p : px) n += (p & kRgb) == colour;
    return n >= at_least;
}

// A blinking caret changes a few pixels; a real change, many.
bool differ(Pixels now, Pixels before) {
    if (now.size() != before.size()) return !now.empty();
    std::size_t n = 0;
    for (std::size_t i = 0; i < now.size(); ++i) n += ((now[i] ^ before[i]) & kRgb) != 0;
    return n >= 100;
}

using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);
using FakeButton = int (*)(Display*, unsigned, Bool, unsigned long);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);

void* xtst() {
    static void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    if (!lib) std::fputs("libXtst.so.6 missing\n", stderr), std::exit(2);
    return lib;
}

void press(Display* display, KeySym sym, bool shift = false) {
    auto fake_key = reinterpret_cast<FakeKey>(dlsym(xtst(), "XTestFakeKeyEvent"));
    const unsigned shift_code = XKeysymToKeycode(display, XK_Shift_L), code = XKeysymToKeycode(display, sym);
    if (shift) fake_key(display, shift_code, True, CurrentTime);
    fake_key(display, code, True, CurrentTime);
    fake_key(display, code, False, CurrentTime);
    if (shift) fake_key(display, shift_code, False, CurrentTime);
    XFlush(display);
}

void focus(Display* display, Window window) {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

Window wait_window(Display* display, std::string_view title) {
    const auto t0 = Clock::now();
    while (Clock::now() - t0 < kTimeout) {
        if (Window w = find_window(display, title)) return w;
        usleep(2000);
    }
    std::puts("timeout");
    std::exit(1);
}

template <typename Done>
int poll(Grabber& grabber, Window window, Clock::time_point t0, Done done) {
    while (Clock::now() - t0 < kTimeout) {
        if (done(grabber.grab(window))) {
            std::printf("%.1f\n", ms_since(t0));
            return 0;
        }
        // Leaves the cores to the program measured between grabs.
        usleep(1000);
    }
    std::puts("timeout");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return std::fputs("see the comment at the top of window_probe.cpp\n", stderr), 2;
    const std::string_view verb = argv[1];
    const char* title = argv[2];
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::fputs("no display\n", stderr), 2;
    int event_base = 0, error_base = 0;
    if (!XShmQueryExtension(display) ||
        !XQueryExtension(display, "MIT-SHM", &shm_opcode, &event_base, &error_base))
        return std::fputs("the X server lacks MIT-SHM\n", stderr), 2;
    XSetErrorHandler(on_x_error);
    Grabber grabber(display);

    if (verb == "launch" && argc > 5 && std::string_view(argv[4]) == "--") {
        const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 16));
        const auto t0 = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            // Its output must not hold the caller's pipe open.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[5], argv + 5);
            _exit(127);
        }
        const auto deadline = t0 + kTimeout;
        while (Clock::now() < deadline) {
            if (Window w = find_window(display, title); w && covers(grabber.grab(w), colour, 2000)) {
                std::printf("%.1f %d\n", ms_since(t0), pid);
                return 0;
            }
            usleep(1000);
        }
        // Left running, a late window would be taken for the next round's.
        kill(pid, SIGTERM);
        std::puts("timeout");
        return 1;
    }
    const Window window = wait_window(display, title);
    focus(display, window);
    if (verb == "type" && argc > 3) {
        usleep(200000);  // the focus change reaches the program before the keys do
        for (const char* c = argv[3]; *c; ++c) {
            const char name[2] = {*c, 0};
            press(display, XStringToKeysym(name), *c >= 'A' && *c <= 'Z');
            usleep(20000);
        }
        return 0;
    }
    if (verb == "key" && argc > 3) {
        const Pixels grabbed = grabber.grab(window);
        const Frame before(grabbed.begin(), grabbed.end());
        const auto t0 = Clock::now();
        press(display, XStringToKeysym(argv[3]));
        return poll(grabber, window, t0, [&](Pixels now) { return differ(now, before); });
    }
    if (verb == "wait" && argc > 3) {
        const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 16));
        const std::size_t at_least = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 200;
        return poll(grabber, window, Clock::now(), [&](Pixels now) { return covers(now, colour, at_least); });
    }
    if (verb == "settle") {
        const Pixels first = grabber.grab(window);
        Frame last(first.begin(), first.end());
        auto since = Clock::now();
        return poll(grabber, window, since, [&](Pixels now) {
            if (differ(now, last)) last.assign(now.begin(), now.end()), since = Clock::now();
            return Clock::now() - since > std::chrono::seconds(1);
        });
    }
    if (verb == "click" && argc > 5) {
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 16));
        Window child;
        int rx = 0, ry = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
        reinterpret_cast<FakeMotion>(dlsym(xtst(), "XTestFakeMotionEvent"))(display, -1, rx, ry, CurrentTime);
        XSync(display, False);
        auto button = reinterpret_cast<FakeButton>(dlsym(xtst(), "XTestFakeButtonEvent"));
        const auto t0 = Clock::now();
        button(display, 1, True, CurrentTime);
        button(display, 1, False, CurrentTime);
        XFlush(display);
        return poll(grabber, window, t0, [&](Pixels now) { return covers(now, colour, 200); });
    }
    return std::fputs("see the comment at the top of window_probe.cpp\n", stderr), 2;
}
