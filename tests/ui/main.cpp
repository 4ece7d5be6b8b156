#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The window tests draw off screen and keep every per-user file (settings, port directory,
// service record, instance lock) in folders of their own, so a run never touches the user's real ones.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The version check must never reach out: an address where nothing listens fails at once.
    qputenv("TARNWICK_VERSION_URL", "https://127.0.0.1:9/none.xml");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // Downloads in the window append to the service record: never to the user's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + QStringLiteral("/state")));

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
