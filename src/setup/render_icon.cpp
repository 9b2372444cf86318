// qorlum-render-icon SVG SIZE OUT.png: the packaging step that draws the program's icon at one
// of the sizes the desktop's icon theme wants, from the SVG the program itself shows.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "qorlum-render-icon: usage: qorlum-render-icon SVG SIZE OUT.png\n");
        return 1;
    }
    // No window is shown: the offscreen platform needs no display at build time.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int size = std::atoi(argv[2]);
    if (size <= 0 || size > 1024) {
        std::fprintf(stderr, "qorlum-render-icon: the size %s is not 1 to 1024 pixels\n", argv[2]);
        return 1;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "qorlum-render-icon: cannot draw %s: %s (is libqt6svg6 installed?)\n",
                     argv[1], reader.errorString().toLocal8Bit().constData());
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "qorlum-render-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
