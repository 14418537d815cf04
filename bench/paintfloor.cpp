/*
 * Opens its own X connection and window, fills one shared memory image, and times how long the
 * server takes to show it. The constructor does the whole set-up, so the timing methods only write
 * pixels, send the put and wait for XSync. They reuse the same connection, window and segment from
 * State, which the destructor hands back in order.
 */
#include "bench/paintfloor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <stdexcept>

#include "bench/process.h"

namespace bench {

struct PaintFloor::State {
  Display* dpy = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XShmSegmentInfo shm{};
  XImage* image = nullptr;
  int width = 0, height = 0;
};

PaintFloor::PaintFloor(const std::string& display, int width, int height) : s_(new State) {
  s_->width = width;
  s_->height = height;
  s_->dpy = XOpenDisplay(display.c_str());
  if (!s_->dpy) throw std::runtime_error("cannot open display " + display);
  Display* dpy = s_->dpy;
  if (!XShmQueryExtension(dpy)) throw std::runtime_error("the X server has no MIT-SHM");
  int screen = DefaultScreen(dpy);
  XSetWindowAttributes a{};
  a.background_pixel = BlackPixel(dpy, screen);
  s_->window = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(width), unsigned(height), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
  XStoreName(dpy, s_->window, "paint floor");
  s_->gc = XCreateGC(dpy, s_->window, 0, nullptr);
  s_->image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap,
                              nullptr, &s_->shm, unsigned(width), unsigned(height));
  size_t bytes = size_t(s_->image->bytes_per_line) * size_t(height);
  s_->shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  s_->shm.shmaddr = s_->image->data = static_cast<char*>(shmat(s_->shm.shmid, nullptr, 0));
  // This limits the server's mapping, as a put only reads the pixels; the mapping made by shmat
  // stays writable for FillAndPut.
  s_->shm.readOnly = True;
  XShmAttach(dpy, &s_->shm);
  // The server has to attach by id before the segment is marked for removal. Once marked, the
  // kernel frees it at the last detach, even if this process dies early.
  XSync(dpy, False);
  shmctl(s_->shm.shmid, IPC_RMID, nullptr);
  // Black with a grey cross, about what the capture window shows.
  for (int y = 0; y < height; ++y) {
    // Rows are found through bytes_per_line, which may be larger than width * 4.
    auto* row = reinterpret_cast<uint32_t*>(s_->image->data + size_t(y) * size_t(s_->image->bytes_per_line));
    for (int x = 0; x < width; ++x)
      row[x] = (std::abs(x - width / 2) < 6 || std::abs(y - height / 2) < 6) ? 0xC0C0C0 : 0;
  }
  XMapRaised(dpy, s_->window);
  XSync(dpy, False);
  WaitViewable(s_->window, 5000);
}

PaintFloor::~PaintFloor() {
  if (s_->dpy) {
    // The server lets go first, then this process, and the connection closes last because the
    // detach request travels over it.
    XShmDetach(s_->dpy, &s_->shm);
    XSync(s_->dpy, False);
    if (s_->image) {
      // The pixels belong to the segment that shmdt releases, so the image gives up its pointer
      // first.
      s_->image->data = nullptr;
      XDestroyImage(s_->image);
    }
    shmdt(s_->shm.shmaddr);
    XCloseDisplay(s_->dpy);
  }
  delete s_;
}

double PaintFloor::PutImage() {
  double start = NowMs();
  XShmPutImage(s_->dpy, s_->window, s_->gc, s_->image, 0, 0, 0, 0, unsigned(s_->width), unsigned(s_->height),
               False);
  // The put only queues a request. The server handles requests in order, so the reply to XSync
  // means that the copy has been processed.
  XSync(s_->dpy, False);
  return NowMs() - start;
}

PaintFloor::Steps PaintFloor::FillAndPut(uint32_t pixel) {
  double start = NowMs();
  auto* pixels = reinterpret_cast<uint32_t*>(s_->image->data);
  // Fills whole rows with any padding: 7680 bytes a line give 1920 pixels, times 1080 rows is
  // 2073600.
  std::fill(pixels, pixels + size_t(s_->image->bytes_per_line / 4) * size_t(s_->height), pixel);
  double filled = NowMs();
  XShmPutImage(s_->dpy, s_->window, s_->gc, s_->image, 0, 0, 0, 0, unsigned(s_->width), unsigned(s_->height),
               False);
  XSync(s_->dpy, False);
  // Both figures count from the same start, so the put alone is bothMs minus fillMs.
  return {filled - start, NowMs() - start};
}

void PaintFloor::RaiseOurs() { Raise(s_->window); }

void PaintFloor::Raise(uintptr_t window) {
  XRaiseWindow(s_->dpy, Window(window));
  XSync(s_->dpy, False);
}

bool PaintFloor::WaitViewable(uintptr_t window, double timeoutMs) {
  double deadline = NowMs() + timeoutMs;
  for (;;) {
    XWindowAttributes a;
    // The state is tested before the deadline, so a timeout of 0 still asks once.
    if (XGetWindowAttributes(s_->dpy, Window(window), &a) && a.map_state == IsViewable) return true;
    if (NowMs() >= deadline) return false;
    SleepMs(2);
  }
}

}  // namespace bench
