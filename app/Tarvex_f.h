// The main window: the rendered scene with three labels showing the aim point.
#pragma once

#include "Forms.h"

class TForm1 : public TForm {
 public:
  TForm1();

  TLabel Label1;
  TLabel Label2;
  TLabel Label3;

  void FormCreate() override;
  void FormDestroy() override;
  void FormPaint() override;
  void FormResize() override;
  void FormMouseMove(TShiftState Shift, int X, int Y) override;
  void FormKeyDown(TVirtualKey& Key, TShiftState Shift) override;
  void FormKeyUp(TVirtualKey& Key, TShiftState Shift) override;
  void FormClose() override;
  bool ClearFace() override;
};

extern TForm1* Form1;
