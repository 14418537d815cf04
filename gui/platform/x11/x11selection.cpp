// The X11 backend's side of copy and paste: the text we offer in CLIPBOARD (what the user copied)
// and PRIMARY (what is selected now), handed to whoever asks, as ICCCM has it. The group leader
// owns both: it lives as long as the program, whichever of its windows come and go.
#include <X11/Xatom.h>

#include <cstdint>
#include <vector>

#include "gui/platform/x11/x11backend.h"

namespace gui::x11 {

Atom X11Backend::SelectionAtom(ClipboardKind kind) const {
  return kind == ClipboardKind::Copy ? atoms_[A_CLIPBOARD] : XA_PRIMARY;
}

SelectionOffer* X11Backend::OfferFor(Atom selection) {
  if (selection == atoms_[A_CLIPBOARD]) return &offers_[size_t(ClipboardKind::Copy)];
  if (selection == XA_PRIMARY) return &offers_[size_t(ClipboardKind::Selection)];
  return nullptr;
}

void X11Backend::SetClipboardText(ClipboardKind kind, const std::string& utf8) {
  if (dead_) return;
  SelectionOffer& offer = offers_[size_t(kind)];
  offer.utf8 = utf8;
  // A selection we still own answers with the new text at once. A copy takes the clipboard anew
  // all the same: clipboard managers learn of a copy only from the change of owner.
  if (offer.owned && kind == ClipboardKind::Selection) return;
  Atom selection = SelectionAtom(kind);
  // The server's own time: a stale one, or one from a sent event, is refused without a word.
  Time time = ServerTime();
  XSetSelectionOwner(dpy_, selection, leader_, time);
  offer.owned = XGetSelectionOwner(dpy_, selection) == leader_;
  offer.since = time;
}

void X11Backend::SelectionLost(const XSelectionClearEvent& clear) {
  SelectionOffer* offer = OfferFor(clear.selection);
  if (!offer || clear.window != leader_) return;
  // A clear older than our taking it again is about the ownership before.
  if (int32_t(uint32_t(clear.time) - uint32_t(offer->since)) < 0) return;
  offer->owned = false;
  offer->utf8.clear();
}

void X11Backend::AnswerSelectionRequest(const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = dpy_;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  // Clients from before ICCCM 2 name no property: the target's name is used for it.
  Atom property = request.property != None ? request.property : request.target;
  const SelectionOffer* offer = OfferFor(request.selection);
  bool current = offer && offer->owned && request.owner == leader_ &&
                 (request.time == CurrentTime || int32_t(uint32_t(request.time) - uint32_t(offer->since)) >= 0);
  if (current && WriteTarget(request, property, *offer)) reply.xselection.property = property;
  XSendEvent(dpy_, request.requestor, False, 0, &reply);
}

// The forms we give the text in. Anything else (MULTIPLE, COMPOUND_TEXT ...) is refused, and so is
// a text too long for one request, which would take the INCR protocol.
bool X11Backend::WriteTarget(const XSelectionRequestEvent& request, Atom property, const SelectionOffer& offer) {
  Atom target = request.target;
  if (target == atoms_[A_TARGETS]) {
    Atom targets[] = {atoms_[A_TARGETS], atoms_[A_TIMESTAMP], atoms_[A_UTF8_STRING], XA_STRING};
    XChangeProperty(dpy_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), int(std::size(targets)));
    return true;
  }
  if (target == atoms_[A_TIMESTAMP]) {
    long since = long(offer.since);  // format 32 travels as long in Xlib
    XChangeProperty(dpy_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&since), 1);
    return true;
  }
  std::string text;
  Atom type;
  if (target == atoms_[A_UTF8_STRING]) {
    text = offer.utf8;
    type = atoms_[A_UTF8_STRING];
  } else if (target == XA_STRING) {
    text = Utf8ToLatin1(offer.utf8);
    type = XA_STRING;
  } else {
    return false;
  }
  long maxRequest = XExtendedMaxRequestSize(dpy_);
  if (maxRequest == 0) maxRequest = XMaxRequestSize(dpy_);
  // In 4-byte units, the request's own header included.
  if (long(text.size()) > maxRequest * 4 - 64) return false;
  XChangeProperty(dpy_, request.requestor, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  return true;
}

}  // namespace gui::x11
