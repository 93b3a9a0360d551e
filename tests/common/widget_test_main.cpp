// Widget tests run on the offscreen platform with one QApplication for the run,
// and with a settings file of their own (never the installation's).
#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    const QByteArray settings = (settingsDir.path() + "/norvane.ini").toLocal8Bit();
    setenv("NORVANE_SETTINGS", settings.constData(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
