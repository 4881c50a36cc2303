/*
 * An empty window named Form2, sized 870 by 640 at creation.
 */
#include "form2.h"

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
  setObjectName("Form2");
  setWindowTitle("Form2");
  resize(870, 640);
}
