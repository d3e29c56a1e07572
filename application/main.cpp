// The program entry (being built).
#include <QApplication>

#include "rglformat.h"

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  return 0;
}
