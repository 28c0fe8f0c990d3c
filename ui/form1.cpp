#include "ui/form1.h"

namespace cecalc {

TForm1* Form1 = nullptr;

TForm1::TForm1() {
  SetCaption("碳当量计算公式系列");
  SetBounds(224, 174, 696, 480);
}

}  // namespace cecalc
