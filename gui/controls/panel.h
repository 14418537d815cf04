#pragma once
#include "gui/controls/wincontrol.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A framed area with a centred caption; takes no focus.
class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* owner);
  const char* ClassName() const override { return "TPanel"; }

  TBevelCut BevelOuter = bvRaised;
  TBevelCut BevelInner = bvNone;
  int BevelWidth = 1;  // at 96 ppi; BevelPixels() on the screen

  void Paint(TCanvas& canvas) override;
  bool IsOpaque() const override { return true; }
  bool SetProperty(const std::string& name, const DfmValue& value) override;
  // Where the caption goes: the inside less the bevels, and a band one text line high centred in it.
  TRect InsideRect() const;
  int BevelPixels() const;
  void Describe(gui::access::Description& d) const override;
};
