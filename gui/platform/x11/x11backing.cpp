// The X11 backend's backing bitmaps: a large window's pixels live in a shared memory segment the
// server reads from, so that a present copies nothing, and gui/ never draws into pixels the
// server may still be reading.
#include <poll.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include "gui/platform/x11/x11backend.h"

namespace gui::x11 {
namespace {

// Windows the size of a dialog (the intro window, message boxes) keep their pixels on the heap:
// for them setting a segment up costs more than sending the pixels through the socket.
constexpr size_t kShmBackingMinPixels = 640 * 480;

// The server answers a put within microseconds; should its completion never come (a put the
// server refused), a round trip proves it has finished with the segment all the same.
constexpr int kCompletionPatienceMs = 200;

}  // namespace

ShmPixels::~ShmPixels() {
  if (owner) owner->PixelsGone(*this);
  if (image) {
    image->data = nullptr;  // the segment is not Xlib's to free
    XDestroyImage(image);
  }
  if (info.shmaddr) shmdt(info.shmaddr);
}

void X11Backend::PixelsGone(ShmPixels& pixels) {
  if (pixels.spare || dead_) {
    ForgetPixels(pixels);
    return;
  }
  std::erase(shmPixels_, &pixels);
  pixels.owner = nullptr;
  DropSpare();
  auto spare = std::make_unique<ShmPixels>(pixels.window);
  std::swap(spare->info, pixels.info);
  std::swap(spare->image, pixels.image);
  spare->image->obdata = reinterpret_cast<char*>(&spare->info);  // where Xlib looks for the segment
  spare->putPending = pixels.putPending;
  spare->putSerial = pixels.putSerial;
  spare->spare = true;
  spare->owner = this;
  shmPixels_.push_back(spare.get());
  spare_ = std::move(spare);
}

void X11Backend::ForgetPixels(ShmPixels& pixels) {
  std::erase(shmPixels_, &pixels);
  DetachSegment(pixels.info);
  pixels.owner = nullptr;
}

void X11Backend::DropSpare() { spare_.reset(); }

// Before the connection closes: the bitmaps that still hold segments keep only their own side,
// until they go.
void X11Backend::ReleaseAllPixels() {
  DropSpare();
  for (ShmPixels* p : shmPixels_) {
    if (!dead_) XShmDetach(dpy_, &p->info);
    p->owner = nullptr;
  }
  shmPixels_.clear();
}

std::unique_ptr<ShmPixels> X11Backend::CreateShmPixels(Window window, TSize size) {
  if (spare_ && spare_->image->width == size.cx && spare_->image->height == size.cy) {
    AwaitPut(*spare_);
    std::unique_ptr<ShmPixels> pixels = std::move(spare_);
    pixels->spare = false;
    pixels->window = window;
    return pixels;
  }
  DropSpare();  // before the fresh pages come, never beside them
  auto pixels = std::make_unique<ShmPixels>(window);
  pixels->image = XShmCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, nullptr, &pixels->info,
                                  unsigned(size.cx), unsigned(size.cy));
  if (!pixels->image) return nullptr;
  size_t bytes = size_t(pixels->image->bytes_per_line) * size_t(size.cy);
  if (!AttachSegment(pixels->info, bytes)) return nullptr;
  // All of it is painted next: one call maps every page instead of a fault per page.
  madvise(pixels->info.shmaddr, bytes, MADV_POPULATE_WRITE);
  pixels->image->data = pixels->info.shmaddr;
  pixels->owner = this;
  shmPixels_.push_back(pixels.get());
  return pixels;
}

ShmPixels* X11Backend::OwnPixels(const TBitmap& backing, Window window) const {
  auto* pixels = dynamic_cast<ShmPixels*>(backing.Memory());
  return pixels && pixels->owner == this && pixels->window == window ? pixels : nullptr;
}

void X11Backend::PrepareBacking(NativeHandle window, TBitmap& backing, TSize size) {
  NativeWindow* w = Find(window);
  if (ShmPixels* pixels = w ? OwnPixels(backing, w->id) : nullptr) {
    AwaitPut(*pixels);
    if (backing.Width() == size.cx && backing.Height() == size.cy) return;
  }
  bool large = size.cx > 0 && size.cy > 0 && size_t(size.cx) * size_t(size.cy) >= kShmBackingMinPixels;
  if (w && !dead_ && shmAvailable_ && path_ == PixelPath::Direct && large) {
    backing.Release();  // the old pixels go before the new ones come
    if (std::unique_ptr<ShmPixels> pixels = CreateShmPixels(w->id, size)) {
      int stride = pixels->image->bytes_per_line;
      backing.Adopt(size.cx, size.cy, stride, std::move(pixels));
      return;
    }
    // No segment to be had (a server that refuses to attach, a system out of them): the socket
    // from now on, without a word.
    shmAvailable_ = false;
  }
  Backend::PrepareBacking(window, backing, size);
}

void X11Backend::ShmCompleted(const XShmCompletionEvent& event) {
  for (ShmPixels* p : shmPixels_)
    if (p->putPending && p->info.shmseg == event.shmseg && event.serial >= p->putSerial) p->putPending = false;
}

// Reads the connection until the server reports the last put from `pixels` done; whatever else
// comes meanwhile waits in the queue for WaitEvent.
void X11Backend::AwaitPut(ShmPixels& pixels) {
  while (pixels.putPending && !dead_) {
    if (XPending(dpy_) > 0) {
      XEvent xe;
      XNextEvent(dpy_, &xe);
      Translate(xe);
      continue;
    }
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    if (poll(&fd, 1, kCompletionPatienceMs) == 0) {
      XSync(dpy_, False);
      pixels.putPending = false;
    }
  }
  pixels.putPending = false;
}

void X11Backend::AwaitPresents() {
  for (ShmPixels* p : shmPixels_) AwaitPut(*p);
}

}  // namespace gui::x11
