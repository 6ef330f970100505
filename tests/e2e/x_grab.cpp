// Saves the screen of the X display named by DISPLAY as a PNG file and beside it a binary PPM
// (P6) of the same picture, for checks that read pixels without an image library.
//   x_grab <out.png>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_grab <out.png>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  const QImage img = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB888);
  if (img.isNull() || !img.save(QString::fromLocal8Bit(argv[1]), "PNG")) return 1;
  QString ppm = QString::fromLocal8Bit(argv[1]);
  ppm.replace(QRegularExpression("\\.png$"), ".ppm");
  return img.save(ppm, "PPM") ? 0 : 1;
}
