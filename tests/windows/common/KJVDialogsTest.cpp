// The Qt dialogs service: button captions and titles in the current language, the answer is the
// button pressed, the input box returns its text or nothing on Cancel.

#include "windows/common/KJVDialogs.h"

#include <functional>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "support/ModalDialogs.h"
#include "xr/XRDialogs.h"
#include "yac/YACLangStr.h"

using xr::TXRModalResult;

namespace {

using guitest::WhenModalOpens;

// Sorted, so comparisons do not depend on the order in which the platform style lays out the
// buttons.
QStringList ButtonTexts(QMessageBox* ABox) {
    QStringList texts;
    for (QAbstractButton* button : ABox->buttons()) {
        texts << button->text();
    }
    texts.sort();
    return texts;
}

// Returns null when no button carries that caption.
QAbstractButton* ButtonWithText(QMessageBox* ABox, const QString& AText) {
    for (QAbstractButton* button : ABox->buttons()) {
        if (button->text() == AText) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// The Qt service is installed once before all tests and removed after them, so each xr call opens
// a real modal dialog that the WhenModalOpens handler answers.
class KJVDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { kjv::InstallQtDialogs(); }
    void cleanupTestCase() { xr::SetDialogs(nullptr); }

    // Row names mark language 1 as Polish and 2 as English; answer is the TXRModalResult value
    // expected for the pressed caption.
    void CaptionsFollowTheLanguage_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer");
        QTest::newRow("Polish, No") << 1 << QStringLiteral("Potwierdzenie") << QStringList{"Nie", "Tak"}
                                    << QStringLiteral("Nie") << int(TXRModalResult::No);
        QTest::newRow("Polish, Yes") << 1 << QStringLiteral("Potwierdzenie") << QStringList{"Nie", "Tak"}
                                     << QStringLiteral("Tak") << int(TXRModalResult::Yes);
        QTest::newRow("English, Yes") << 2 << QStringLiteral("Confirm") << QStringList{"No", "Yes"}
                                      << QStringLiteral("Yes") << int(TXRModalResult::Yes);
    }
    void CaptionsFollowTheLanguage() {
        QFETCH(int, lang);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(QString, press);
        QFETCH(int, answer);
        yac::SetCurrentLang(static_cast<std::uint8_t>(lang));
        QString seenTitle;
        QStringList seenButtons;
        QString seenText;
        // Runs when the modal box opens: records what it shows, then presses the row's button,
        // which ends the modal call below.
        WhenModalOpens([&](QWidget* AModal) {
            auto* box = qobject_cast<QMessageBox*>(AModal);
            QVERIFY(box != nullptr);
            seenTitle = box->windowTitle();
            seenButtons = ButtonTexts(box);
            seenText = box->text();
            ButtonWithText(box, press)->click();
        });
        const bool yes = xr::AskYesNo("Czy zapisać?");
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenButtons, buttons);
        // The question text is shown unchanged in every language.
        QCOMPARE(seenText, QStringLiteral("Czy zapisać?"));
        // AskYesNo gives true only when Yes was pressed, so the No row expects false.
        QCOMPARE(yes, answer == int(TXRModalResult::Yes));
    }

    void MessageBoxAnswersTheButtonPressed() {
        yac::SetCurrentLang(yac::LangPL);
        WhenModalOpens([](QWidget* AModal) {
            auto* box = qobject_cast<QMessageBox*>(AModal);
            // The Abort, Retry and Cancel flags give exactly three buttons, sorted here by their
            // Polish captions.
            QCOMPARE(ButtonTexts(box), (QStringList{"Anuluj", "Ponów", "Przerwij"}));
            ButtonWithText(box, QStringLiteral("Ponów"))->click();
        });
        QCOMPARE(xr::ShowMessageBox("x", xr::TXRMsgDlgType::Warning, xr::mbAbort | xr::mbRetry | xr::mbCancel),
                 TXRModalResult::Retry);
    }

    void ErrorBoxHasOneOkButton() {
        yac::SetCurrentLang(yac::LangEN);
        QString title;
        WhenModalOpens([&](QWidget* AModal) {
            auto* box = qobject_cast<QMessageBox*>(AModal);
            title = box->windowTitle();
            QCOMPARE(ButtonTexts(box), QStringList{"OK"});
            // The only button, so pressing it must yield OK.
            box->buttons().front()->click();
        });
        // ShowErrorBox returns OK, the button the handler pressed, and its title follows the
        // English language set above.
        QCOMPARE(xr::ShowErrorBox("bad"), TXRModalResult::OK);
        QCOMPARE(title, QStringLiteral("Error"));
    }

    void InputBoxReturnsTheTextOrNothing() {
        yac::SetCurrentLang(yac::LangPL);
        // The third argument pre-fills the field; OK keeps its caption in Polish while Cancel is
        // translated.
        WhenModalOpens([](QWidget* AModal) {
            auto* input = qobject_cast<QInputDialog*>(AModal);
            QVERIFY(input != nullptr);
            QCOMPARE(input->textValue(), QStringLiteral("Raport 1"));
            QCOMPARE(input->okButtonText(), QStringLiteral("OK"));
            QCOMPARE(input->cancelButtonText(), QStringLiteral("Anuluj"));
            input->setTextValue(QStringLiteral("Mój raport"));
            input->accept();
        });
        // Accepting returns the edited text, not the pre-filled one.
        QCOMPARE(xr::AskText("Nazwa", "Podaj nazwę", "Raport 1"), std::optional<std::string>("Mój raport"));
        // A new handler for the second call, which rejects, so AskText returns no value.
        WhenModalOpens([](QWidget* AModal) { qobject_cast<QInputDialog*>(AModal)->reject(); });
        QVERIFY(!xr::AskText("Nazwa", "Podaj nazwę", "Raport 1").has_value());
    }
};

QTEST_MAIN(KJVDialogsTest)
#include "KJVDialogsTest.moc"
