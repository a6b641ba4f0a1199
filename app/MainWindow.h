// The main window: the rendered scene with three labels showing the aim point.
#pragma once

#include "platform/Forms.h"

class TMainWindow : public TForm {
 public:
  TMainWindow();

  TLabel AimLabelX;
  TLabel AimLabelY;
  TLabel AimLabelZ;

  void FormCreate() override;
  void FormDestroy() override;
  void FormPaint() override;
  void FormResize() override;
  void FormMouseMove(TShiftState Shift, int X, int Y) override;
  void FormKeyDown(TKeyCode& Key, TShiftState Shift) override;
  void FormKeyUp(TKeyCode& Key, TShiftState Shift) override;
  void FormClose() override;
  bool ClearFace() override;
};

extern TMainWindow* MainWindow;
