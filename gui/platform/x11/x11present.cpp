// The X11 backend's output side: putting backing bitmaps on the screen, through shared memory when
// the server is local and the area large, and converting pixels for screens that are not 0x00RRGGBB.
#include "gui/platform/x11/x11backend.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace gui::x11 {
namespace {

// Below this many pixels the copy into the segment and the extra round trip cost more than
// sending the pixels through the socket.
constexpr size_t kShmMinPixels = 128 * 128;

// A repaint of a large window is handed to the server in bands of about this many pixels (a
// megabyte): the server copies one while the next is painted, and a band is still large enough
// that the requests and the completion events cost nothing beside it.
constexpr size_t kBandPixels = 256 * 1024;
constexpr int kMinBandRows = 32;

bool g_shmAttachFailed = false;
int TrapShmError(Display*, XErrorEvent*) {
  g_shmAttachFailed = true;
  return 0;
}

int MaskShift(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }
int MaskBits(unsigned long mask) { return std::popcount(mask); }

// A shared segment is only the same memory for the server when it runs on this machine.
bool LocalConnection(Display* dpy) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(ConnectionNumber(dpy), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_UNIX;
}

int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

}  // namespace

void X11Backend::InitPixelFormat() {
  colormap_ = DefaultColormap(dpy_, screen_);
  int count = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(dpy_, &count)) {
    for (int i = 0; i < count; ++i)
      if (formats[i].depth == depth_) bitsPerPixel_ = formats[i].bits_per_pixel;
    XFree(formats);
  }
  shmAvailable_ = XShmQueryExtension(dpy_) && LocalConnection(dpy_);
  if (shmAvailable_) shmCompletion_ = XShmGetEventBase(dpy_) + ShmCompletion;

  if (visual_->c_class == TrueColor) {
    if (bitsPerPixel_ == 32 && visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 &&
        visual_->blue_mask == 0xFF) {
      path_ = PixelPath::Direct;
      return;
    }
    path_ = PixelPath::Masks;
    shiftR_ = MaskShift(visual_->red_mask), bitsR_ = MaskBits(visual_->red_mask);
    shiftG_ = MaskShift(visual_->green_mask), bitsG_ = MaskBits(visual_->green_mask);
    shiftB_ = MaskShift(visual_->blue_mask), bitsB_ = MaskBits(visual_->blue_mask);
    return;
  }

  // 8-bit PseudoColor: a colormap of our own with a 6x6x6 colour cube and 20 greys between the
  // cube's greys, 236 colours, leaving cells for whatever else shares the screen.
  path_ = PixelPath::Palette;
  colormap_ = XCreateColormap(dpy_, root_, visual_, AllocNone);
  ownColormap_ = true;
  struct Rgb { int r, g, b; unsigned long pixel; };
  std::vector<Rgb> wanted;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) wanted.push_back({r * 51, g * 51, b * 51, 0});
  for (int step = 0; step < 5; ++step)
    for (int offset : {10, 20, 31, 41}) {
      int v = step * 51 + offset;
      wanted.push_back({v, v, v, 0});
    }
  std::vector<Rgb> allocated;
  for (const Rgb& c : wanted) {
    XColor color{};
    color.red = uint16_t(c.r * 257), color.green = uint16_t(c.g * 257), color.blue = uint16_t(c.b * 257);
    color.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(dpy_, colormap_, &color)) allocated.push_back({color.red >> 8, color.green >> 8, color.blue >> 8, color.pixel});
  }
  paletteLookup_.assign(1 << 15, 0);
  if (allocated.empty()) return;
  for (int i = 0; i < (1 << 15); ++i) {
    int r = (i >> 10) & 31, g = (i >> 5) & 31, b = i & 31;
    r = (r << 3) | (r >> 2), g = (g << 3) | (g >> 2), b = (b << 3) | (b >> 2);
    const Rgb* best = &allocated[0];
    int bestDistance = Distance(r, g, b, best->r, best->g, best->b);
    for (const Rgb& c : allocated) {
      int d = Distance(r, g, b, c.r, c.g, c.b);
      if (d < bestDistance) best = &c, bestDistance = d;
    }
    paletteLookup_[i] = uint8_t(best->pixel);
  }
}

void X11Backend::ReleasePixelFormat() {
  if (ownColormap_ && !dead_) XFreeColormap(dpy_, colormap_);
  ownColormap_ = false;
}

// Attaches a fresh segment of `bytes` to our side and the server's. False, with nothing left
// behind, when either refuses: presenting then goes through the socket.
bool X11Backend::AttachSegment(XShmSegmentInfo& info, size_t bytes) {
  info = {};
  int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  info.shmid = id;
  info.shmaddr = static_cast<char*>(address);
  info.readOnly = True;
  g_shmAttachFailed = false;
  XErrorHandler previous = XSetErrorHandler(TrapShmError);
  XShmAttach(dpy_, &info);
  XSync(dpy_, False);
  XSetErrorHandler(previous);
  // Marked for removal now that both sides hold it, so it cannot outlive the process.
  shmctl(id, IPC_RMID, nullptr);
  if (g_shmAttachFailed || dead_) {
    shmdt(address);
    info = {};
    return false;
  }
  return true;
}

// The server lets go after any put still queued before it; our side lets go at once.
void X11Backend::DetachSegment(XShmSegmentInfo& info) {
  if (!info.shmaddr) return;
  if (!dead_) XShmDetach(dpy_, &info);
  shmdt(info.shmaddr);
  info = {};
}

bool X11Backend::EnsureShm(size_t bytes) {
  if (!shmAvailable_) return false;
  if (shm_.shmaddr && bytes <= shmSize_) return true;
  ReleaseShm();
  size_t size = (bytes + 0xFFFF) & ~size_t(0xFFFF);
  if (!AttachSegment(shm_, size)) {
    shmAvailable_ = false;
    return false;
  }
  shmSize_ = size;
  return true;
}

void X11Backend::ReleaseShm() {
  DetachSegment(shm_);
  shmSize_ = 0;
}

void X11Backend::ConvertRow(const uint32_t* src, int count, uint8_t* dst) const {
  for (int i = 0; i < count; ++i) {
    uint32_t p = src[i];
    dst[i] = paletteLookup_[((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F)];
  }
}

// Writes `r` of `backing` to the top-left of `image` in the screen's pixel format.
void X11Backend::FillImage(XImage* image, const TBitmap& backing, const TRect& r) const {
  for (int y = 0; y < r.Height(); ++y) {
    const uint32_t* src = backing.Row32(r.Top + y) + r.Left;
    char* dst = image->data + size_t(y) * image->bytes_per_line;
    switch (path_) {
      case PixelPath::Direct:
        std::memcpy(dst, src, size_t(r.Width()) * 4);
        break;
      case PixelPath::Palette:
        ConvertRow(src, r.Width(), reinterpret_cast<uint8_t*>(dst));
        break;
      case PixelPath::Masks:
        for (int x = 0; x < r.Width(); ++x) {
          uint32_t p = src[x];
          unsigned long red = ((p >> 16) & 0xFF) >> (8 - bitsR_), green = ((p >> 8) & 0xFF) >> (8 - bitsG_),
                        blue = (p & 0xFF) >> (8 - bitsB_);
          XPutPixel(image, x, y, (red << shiftR_) | (green << shiftG_) | (blue << shiftB_));
        }
        break;
    }
  }
}

int X11Backend::PresentBands(const TBitmap& backing, const TRect& rect) {
  // Only pixels the server reads in place are copied while the program goes on.
  auto* pixels = dynamic_cast<const ShmPixels*>(backing.Memory());
  if (!pixels || pixels->owner != this || rect.IsEmpty()) return 1;
  size_t bands = size_t(rect.Width()) * size_t(rect.Height()) / kBandPixels;
  if (bands < 2) return 1;
  // A compositing manager (and XWayland's compositor) may take the window's pixels for a frame
  // between two bands, and show a frame with the top new and the rest old: one put there.
  if (Composited()) return 1;
  return int(std::min<size_t>(bands, size_t(std::max(1, rect.Height() / kMinBandRows))));
}

bool X11Backend::Composited() {
  if (dead_) return false;
  if (compositor_ == Compositor::Unknown) {
    Window owner = XGetSelectionOwner(dpy_, atoms_[A_NET_WM_CM_S]);
    compositor_ = owner ? Compositor::Running : Compositor::Absent;
    compositorOwner_ = owner;
    // Its window going is the compositor going. Should it be gone already, the error is ignored
    // and the state stays on the safe side until the next announcement.
    if (owner) {
      XSelectInput(dpy_, owner, StructureNotifyMask);
      XFlush(dpy_);
    }
  }
  return compositor_ == Compositor::Running;
}

void X11Backend::Present(NativeHandle window, const TBitmap& backing, const TRect& rect) {
  NativeWindow* w = Find(window);
  if (!w || dead_ || backing.PixelFormat() != pf32bit) return;
  TRect r = rect.Intersect(TRect{0, 0, backing.Width(), backing.Height()});
  if (r.IsEmpty()) return;
  presented_ = true;
  unsigned width = unsigned(r.Width()), height = unsigned(r.Height());

  if (ShmPixels* pixels = OwnPixels(backing, w->id)) {
    // The server reads the pixels where they were drawn. Nobody waits for it here: the next
    // PrepareBacking does, and only if the server has not said it is done by then.
    pixels->putSerial = NextRequest(dpy_);
    pixels->putPending = true;
    XShmPutImage(dpy_, w->id, gc_, pixels->image, r.Left, r.Top, r.Left, r.Top, width, height, True);
    XFlush(dpy_);
    return;
  }

  // Pixels the screen takes as they are go through the socket straight from the bitmap; pixels
  // to convert are converted into a segment when there are many.
  if (path_ != PixelPath::Direct && shmAvailable_ && size_t(width) * height >= kShmMinPixels) {
    XImage* image = XShmCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, nullptr, &shm_, width, height);
    if (image && EnsureShm(size_t(image->bytes_per_line) * height)) {
      image->data = shm_.shmaddr;
      FillImage(image, backing, r);
      XShmPutImage(dpy_, w->id, gc_, image, 0, 0, r.Left, r.Top, width, height, False);
      // The next present writes the segment again: the server must have read it by then.
      XSync(dpy_, False);
      image->data = nullptr;
      XDestroyImage(image);
      return;
    }
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
  }

  if (path_ == PixelPath::Direct) {
    // The bitmap already is the image; Xlib sends just the rectangle.
    char* pixels = const_cast<char*>(reinterpret_cast<const char*>(backing.ScanLine(0)));
    XImage* image = XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0, pixels, unsigned(backing.Width()),
                                 unsigned(backing.Height()), 32, backing.Stride());
    if (!image) return;
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XPutImage(dpy_, w->id, gc_, image, r.Left, r.Top, r.Left, r.Top, width, height);
    image->data = nullptr;
    XDestroyImage(image);
    return;
  }

  XImage* image = XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, width, height, 32, 0);
  if (!image) return;
  convertBuffer_.resize(size_t(image->bytes_per_line) * height);
  image->data = reinterpret_cast<char*>(convertBuffer_.data());
  FillImage(image, backing, r);
  XPutImage(dpy_, w->id, gc_, image, 0, 0, r.Left, r.Top, width, height);
  image->data = nullptr;
  XDestroyImage(image);
}

}  // namespace gui::x11
