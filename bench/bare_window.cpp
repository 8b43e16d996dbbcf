// The yardstick for the player's start-up: a bare Qt Widgets program that
// shows one frameless window of the main window's size, and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setWindowTitle(QStringLiteral("Ventana simple"));
  window.resize(687, 414);
  window.show();
  return QApplication::exec();
}
