// --help and --version of the window program and of quorvane-cli, run as separate processes
// without a display: the window's help in the language the window would speak, quorvane-cli's
// in English, and the version as "Quorvane 2.2".

#include <QProcess>
#include <QTest>

// Each row of the table is one command line with the language it runs under. The answer is judged
// from outside the program: exit code, standard output and an empty standard error.
class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language"); // LANG and LANGUAGE
    QTest::addColumn<QString>("begins");   // how standard output begins
    QTest::addColumn<QString>("holds");    // and something it holds

    // The version is joined in from the build's own macro, so it needs no change here for a new
    // release. With the line end included, a longer version such as one with a further ".1" does
    // not match.
    const QString version = QStringLiteral("Quorvane " QUORVANE_VERSION "\n");
    QTest::newRow("window help, Chinese desktop") << "quorvane" << QStringList{"--help"} << "zh_CN"
                                                  << "用法：quorvane [选项] [文件]"
                                                  << "-v, --version";
    QTest::newRow("window help, English desktop") << "quorvane" << QStringList{"--help"} << "en_US"
                                                  << "Usage: quorvane [options] [FILE]"
                                                  << "--version";
    // The region does not matter: any English desktop gets the English help, here asked for by the
    // short option.
    QTest::newRow("window help, British English desktop") << "quorvane" << QStringList{"-h"} << "en_GB"
                                                          << "Usage: quorvane"
                                                          << "quorvane-cli --help";
    // A language that is neither Chinese nor English gets the Chinese text.
    QTest::newRow("window help, German desktop: Chinese") << "quorvane" << QStringList{"--help"} << "de_DE"
                                                          << "用法："
                                                          << "quorvane-cli";
    QTest::newRow("window version") << "quorvane" << QStringList{"--version"} << "zh_CN" << version
                                    << version;
    QTest::newRow("window version, short")
        << "quorvane" << QStringList{"-v"} << "en_US" << version << version;
    // A file name in front must not keep the option from being seen. The test creates no such
    // file, as none should be opened.
    QTest::newRow("window version with a file")
        << "quorvane" << QStringList{"x.html", "--version"} << "zh_CN" << version << version;
    QTest::newRow("command-line help, Chinese desktop: English")
        << "quorvane-cli" << QStringList{"--help"} << "zh_CN"
        << "usage: quorvane-cli list FILE"
        << "quorvane-cli --help | --version";
    QTest::newRow("command-line version")
        << "quorvane-cli" << QStringList{"--version"} << "zh_CN" << version << version;
}

void TestCommandLine::answers()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    QFETCH(QString, begins);
    QFETCH(QString, holds);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: the answer must not need one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), language + QStringLiteral(".UTF-8"));
    // LANGUAGE comes before LANG when a program picks its messages, so both are set to the same
    // language.
    env.insert(QStringLiteral("LANGUAGE"), language);
    process.setProcessEnvironment(env);
    // The full path makes sure the programs just built are run, not installed ones found through
    // PATH.
    process.start(QStringLiteral(QV_BUILD_DIR "/") + program, arguments);
    // Also false when the program cannot be started at all, for instance because it was not built.
    QVERIFY(process.waitForFinished(30000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(out.startsWith(begins), qPrintable(out));
    QVERIFY2(out.contains(holds), qPrintable(out));
    // A single warning, such as one about a display, fails the row.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
}

// Creates a QCoreApplication only, so the test program needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)

#include "TestCommandLine.moc"
