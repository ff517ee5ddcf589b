// The viewer's command line: the project path, --help, --version, the toolkit's own options passed on,
// and what is refused (with the exit code of a malformed command line).

#include "windows/main/KJVCommandLine.h"

#include <QtTest>

#include "yac/YACLangStr.h"

using kjv::TKJVCommandLine;
using TAction = kjv::TKJVCommandLine::TAction;

// Registers TAction with Qt's meta-type system so that QTest::addColumn<TAction> and QFETCH can
// carry it through the data rows.
Q_DECLARE_METATYPE(TAction)

class KJVCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function. It resets the language to English because
    // TextsFollowTheLanguage switches it, and the expected messages in Arguments_data are English.
    void init() { yac::SetCurrentLang(yac::LangEN); }

    void Arguments_data() {
        QTest::addColumn<QStringList>("args"); // after the program's name
        QTest::addColumn<TAction>("action");
        QTest::addColumn<QString>("path");    // the project to open
        QTest::addColumn<QString>("message"); // for an error: the message
        const QString none;
        // With no arguments the action is still Run with an empty path; the row name says the
        // project picker is what follows.
        QTest::newRow("nothing: the picker") << QStringList{} << TAction::Run << none << none;
        QTest::newRow("a project") << QStringList{"studies/tea.ztw"} << TAction::Run
                                   << QStringLiteral("studies/tea.ztw") << none;
        QTest::newRow("help") << QStringList{"--help"} << TAction::Help << none << none;
        // A help switch wins even after a project has been named, and the path is then left empty.
        QTest::newRow("short help after a project") << QStringList{"a.ztw", "-h"} << TAction::Help << none << none;
        QTest::newRow("version") << QStringList{"--version"} << TAction::Version << none << none;
        // "-platform" takes the next word "offscreen" as its value, "--style=fusion" carries its
        // value inside, and "-reverse" is a bare switch, so only "a.ztw" is left over as the
        // project.
        QTest::newRow("toolkit options with values")
            << QStringList{"-platform", "offscreen", "--style=fusion", "-reverse", "a.ztw"} << TAction::Run
            << QStringLiteral("a.ztw") << none;
        // "--" ends the options, so the next word is a path even though it starts with a dash.
        QTest::newRow("a project named like an option, after --")
            << QStringList{"--", "-odd.ztw"} << TAction::Run << QStringLiteral("-odd.ztw") << none;
        QTest::newRow("a lone dash is a file name") << QStringList{"-"} << TAction::Run << QStringLiteral("-") << none;
        // An unknown option makes the whole line an error, even though a valid project follows it;
        // the message quotes the option exactly as typed.
        QTest::newRow("unknown option") << QStringList{"--open", "a.ztw"} << TAction::Error << none
                                        << QStringLiteral("quantello-viewer: unknown option '--open' (see --help)");
        // "-reverse" takes no value, so attaching one with "=" turns the whole word into an
        // unknown option rather than being ignored.
        QTest::newRow("a value given to a switch")
            << QStringList{"-reverse=yes"} << TAction::Error << none
            << QStringLiteral("quantello-viewer: unknown option '-reverse=yes' (see --help)");
        // "-style" needs a value but is the last word, so there is nothing for it to take.
        QTest::newRow("option value missing")
            << QStringList{"a.ztw", "-style"} << TAction::Error << none
            << QStringLiteral("quantello-viewer: missing value of the option '-style' (see --help)");
        // Two bare words are refused, and the message states how many were given.
        QTest::newRow("two projects") << QStringList{"a.ztw", "b.ztw"} << TAction::Error << none
                                      << QStringLiteral(
                                             "quantello-viewer: only one project can be opened, got 2 (see --help)");
    }
    void Arguments() {
        QFETCH(QStringList, args);
        QFETCH(TAction, action);
        QFETCH(QString, path);
        QFETCH(QString, message);
        // ParseCommandLine gets the whole argv with the program name at index 0, the same shape
        // main receives; the messages use that name as their prefix.
        std::vector<std::string> argv{"quantello-viewer"};
        for (const QString& arg : args) {
            argv.push_back(arg.toStdString());
        }
        const TKJVCommandLine command = kjv::ParseCommandLine(argv);
        QCOMPARE(command.FAction, action);
        // The parser returns std::string, which is converted to QString so that QCOMPARE prints
        // both sides readably on a mismatch.
        QCOMPARE(QString::fromStdString(command.FProjectPath), path);
        QCOMPARE(QString::fromStdString(command.FMessage), message);
    }

    void TextsFollowTheLanguage() {
        yac::SetCurrentLang(yac::LangPL);
        // The same unknown option yields the Polish message once the language is switched, so the
        // text is looked up when parsing, not fixed earlier.
        QCOMPARE(kjv::ParseCommandLine({"quantello-viewer", "--x"}).FMessage,
                 std::string("quantello-viewer: nieznana opcja '--x' (zob. --help)"));
        QVERIFY(kjv::CommandLineHelp().starts_with("Użycie: quantello-viewer [PROJEKT.ztw]\n"));
        yac::SetCurrentLang(yac::LangEN);
        const std::string help = kjv::CommandLineHelp();
        QVERIFY(help.starts_with("Usage: quantello-viewer [PROJECT.ztw]\n"));
        QVERIFY(help.find("--version") != std::string::npos);
        QVERIFY(help.ends_with('\n'));
        // The exit code for a malformed command line is fixed at 2.
        QCOMPARE(kjv::kCommandLineErrorExit, 2);
    }
};

QTEST_MAIN(KJVCommandLineTest)
#include "KJVCommandLineTest.moc"
