#pragma once
// A top-level window. Left/Top are the outer corner of its frame; Width/Height are its client
// size. Every pixel it shows is painted into its backing bitmap and handed to the backend.
#include <exception>
#include <memory>

#include "gui/controls/wincontrol.h"
#include "gui/graphics/bitmap.h"

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TButton;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;
  const char* ClassName() const override { return "TForm"; }

  TBorderStyle BorderStyle = bsSizeable;
  TWindowState WindowState = wsNormal;
  bool AutoSize = false;
  bool Scaled = true;
  int PixelsPerInch = 96;
  int TextHeight = 13;
  TNotifyEvent OnShow;

  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }

  // Shows the window (OnShow first, before it is on the screen) and brings it to the front; for a
  // window already shown, only the latter.
  void Show();
  void Hide();
  // The close rule: the main window requests termination, any other window hides.
  virtual void Close();
  bool IsActive() const;

  void SetCursor(TCursor cursor);
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  // Focus to the next (or previous) tab stop after the active control; stays when it is the only one.
  void SelectNext(bool forward);
  void SelectFirst();
  TButton* DefaultButton() const;
  TButton* CancelButton() const;

  // Input from the application (client coordinates of this window).
  // button 1 = left, 3 = right; clicks 2: the second press of a double click.
  void HandleMouseDown(TPoint p, int button = 1, int clicks = 1);
  void HandleMouseMove(TPoint p);
  void HandleMouseUp(TPoint p, int button = 1);
  void HandleKey(const TKey& key);
  // The window became active or stopped being active.
  void Activated();
  void Deactivated();

  void InvalidateRect(const TRect& r);
  bool HasInvalid() const { return !invalid_.IsEmpty(); }
  // Paints the invalid part into the backing bitmap and presents it. A paint that raises passes
  // the error on after the rest of the window was painted.
  void PaintInvalid();
  // Puts `r` of the backing bitmap on the screen again (expose).
  void Present(const TRect& r);
  // Frees the backing bitmap of a window that shows none of it (entirely covered); everything is
  // painted again when it shows.
  void ReleaseBacking();
  const TBitmap& Backing() const { return backing_; }

  // The native frame: dialog, borderless, or notice for the boxes.
  virtual gui::FrameKind Frame() const;
  gui::NativeHandle Handle() const { return handle_; }
  // Creates the native window (hidden); done by the application after the form was read.
  void CreateHandle();
  void DestroyHandle();
  // Enabled for input (false while a modal box is open).
  bool InputEnabled() const { return inputEnabled_; }
  void SetInputEnabled(bool enabled);

  // Lays the window out again at the screen's density now (gui::ScreenDensity()), from its
  // design, at the place it has, and moves its native window along.
  virtual void DensityChanged();
  // What the window needs of the screen (gui::LayoutNeed), from its design.
  gui::LayoutNeed ScreenNeed() const;

  bool SetProperty(const std::string& name, const DfmValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;
  void Loaded() override;
  void Paint(TCanvas& canvas) override;
  // A window: a dialog for a dialog frame, a menu for a popup, else a plain window; named by its caption.
  void Describe(gui::access::Description& d) const override;

 protected:
  // Whether show and hide appear in the trace (boxes have lines of their own).
  virtual bool Traced() const { return true; }
  void Resized() override;

 private:
  void PaintControl(TControl& control, TCanvas& canvas, const TRect& clip);
  void ApplyAutoSize();
  // `again`: a layout at another density, made from the design even where the density is the
  // design's own.
  void PlaceForScreen(bool again = false);
  int designPixelsPerInch_ = 0;  // 0: not laid out from a description
  TControl* captured_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  TBitmap backing_;
  TRect invalid_;
  gui::NativeHandle handle_ = 0;
  bool inputEnabled_ = true;
  std::exception_ptr paintError_;
};
