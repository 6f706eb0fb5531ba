// Placeholder entry point until the application lands.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel l("Blendwave");
    l.show();
    return app.exec();
}
