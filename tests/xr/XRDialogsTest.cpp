/*
 * Tests the dialog indirection: free functions such as AskYesNo, ShowMessageBox and
 * AskOpenFileName go to the object returned by xr::Dialogs(). A TXRScriptedDialogsScope puts a
 * scripted implementation there for its lifetime and restores the former one when it ends. The
 * scripted implementation answers from separate queues for answers, texts and file names, and
 * falls back to a default when a queue is empty. It records each call with its kind, caption,
 * text, type, buttons and filter. DefaultAnswer and the console implementation never pick an
 * agreeing button.
 */
#include "xr/XRDialogs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using xr::TXRModalResult;
using xr::TXRScriptedDialogs;

TEST(XRDialogs, ScriptedDialogsRecordCallsAndAnswerFromTheQueue) {
    const xr::TXRScriptedDialogsScope dialogs;
    dialogs->PushAnswer(TXRModalResult::Yes);
    dialogs->PushText(std::string("Scenario 2"));
    dialogs->PushText(std::nullopt);

    // This call takes the one queued answer. PendingAnswers is 0 at the end, so the error and info
    // boxes below take nothing from the queue.
    EXPECT_TRUE(xr::AskYesNo("Overwrite?"));
    EXPECT_FALSE(xr::AskYesNo("Again?")); // queue empty: the safe answer
    EXPECT_EQ(xr::ShowErrorBox("Broken file"), TXRModalResult::OK);
    EXPECT_EQ(xr::ShowInfoBox("Saved"), TXRModalResult::OK);
    // The text queue yields "Scenario 2", then nullopt for a cancelled prompt. When it is empty,
    // the default text "Scenario 1" comes back.
    EXPECT_EQ(xr::AskText("Name", "New name:", "Scenario 1"), std::optional<std::string>("Scenario 2"));
    EXPECT_EQ(xr::AskText("Name", "New name:", "Scenario 1"), std::nullopt);
    EXPECT_EQ(xr::AskText("Name", "New name:", "Scenario 1"), std::optional<std::string>("Scenario 1"));
    // With nothing queued, Yes|Cancel yields Cancel, the same choice DefaultAnswer makes.
    EXPECT_EQ(xr::ShowMessageBox("Keep?", xr::TXRMsgDlgType::Warning, xr::mbYes | xr::mbCancel),
              TXRModalResult::Cancel);

    using K = TXRScriptedDialogs::TCallKind;
    const std::vector<TXRScriptedDialogs::TCall>& calls = dialogs->Calls();
    // There are eight records, one per call above, including the calls answered from defaults.
    ASSERT_EQ(calls.size(), 8u);
    const K kinds[] = {K::YesNo, K::YesNo, K::ErrorBox, K::InfoBox, K::AskText, K::AskText, K::AskText, K::MessageBox};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].FCall, kinds[i]) << i;
    }
    EXPECT_EQ(calls[2].FType, xr::TXRMsgDlgType::Error);
    EXPECT_EQ(calls[4].FCaption, "Name");
    EXPECT_EQ(calls[7].FButtons, xr::mbYes | xr::mbCancel);
    // For AskText, Texts records the prompt and not the caption.
    EXPECT_EQ(dialogs->Texts(), (std::vector<std::string>{"Overwrite?", "Again?", "Broken file", "Saved",
                                                          "New name:", "New name:", "New name:", "Keep?"}));
    EXPECT_EQ(dialogs->PendingAnswers(), 0u);
}

TEST(XRDialogs, DefaultDialogsNeverAgreeOnTheUsersBehalf) {
    struct Case {
        xr::TXRMsgDlgButtons FButtons;
        TXRModalResult FExpected;
    };
    // The rows show the preference order: No wins over Cancel, Cancel over DontSave and OK, and
    // Abort over Retry. OK alone gives OK, and no buttons give None.
    const Case cases[] = {
        {xr::mbYes | xr::mbNo, TXRModalResult::No},
        {xr::mbYes | xr::mbNo | xr::mbCancel, TXRModalResult::No},
        {xr::mbOK | xr::mbCancel, TXRModalResult::Cancel},
        {xr::mbOK, TXRModalResult::OK},
        {xr::mbAbort | xr::mbRetry, TXRModalResult::Abort},
        {0, TXRModalResult::None},
        {xr::mbSave | xr::mbDontSave | xr::mbCancel, TXRModalResult::Cancel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xr::DefaultAnswer(c.FButtons), c.FExpected) << c.FButtons;
    }
    // The console implementation answers no to a yes/no question and returns the default text for
    // a text prompt.
    xr::TXRConsoleDialogs console;
    EXPECT_FALSE(console.AskYesNo("Delete everything?"));
    EXPECT_EQ(console.AskText("c", "p", "default"), std::optional<std::string>("default"));
}

TEST(XRDialogs, OpenFileDialogIsScriptedAndChoosesNothingWithoutAPerson) {
    const xr::TXRScriptedDialogsScope dialogs;
    // File names use their own queue: a name, then nullopt for a cancelled dialog.
    dialogs->PushFileName(std::string("/data/tea.ztw"));
    dialogs->PushFileName(std::nullopt);
    EXPECT_EQ(xr::AskOpenFileName("Open", "/data/", "Projects", "ztw"), std::optional<std::string>("/data/tea.ztw"));
    EXPECT_EQ(xr::AskOpenFileName("Open", "/data/", "Projects", "ztw"), std::nullopt);
    EXPECT_EQ(xr::AskOpenFileName("Open", "/data/", "Projects", "ztw"), std::nullopt); // queue empty: Cancel
    ASSERT_EQ(dialogs->Calls().size(), 3u);
    const TXRScriptedDialogs::TCall& call = dialogs->Calls()[0];
    EXPECT_EQ(call.FCall, TXRScriptedDialogs::TCallKind::OpenFileName);
    EXPECT_EQ(call.FCaption, "Open");
    EXPECT_EQ(call.FText, "/data/");
    // The filter is built as the description followed by "(*." plus the extension plus ")".
    EXPECT_EQ(call.FFilter, "Projects (*.ztw)");
    EXPECT_EQ(dialogs->PendingAnswers(), 0u);
    // Both file dialogs of the console implementation return nullopt.
    EXPECT_EQ(xr::TXRConsoleDialogs().AskOpenFileName("Open", "/", "Projects", "ztw"), std::nullopt);
    // The save dialog the same way.
    dialogs->PushFileName(std::string("/out/r.zwp"));
    EXPECT_EQ(xr::AskSaveFileName("Save", "/out/", "Reports", "zwp"), std::optional<std::string>("/out/r.zwp"));
    EXPECT_EQ(dialogs->Calls().back().FCall, TXRScriptedDialogs::TCallKind::SaveFileName);
    EXPECT_EQ(dialogs->Calls().back().FFilter, "Reports (*.zwp)");
    EXPECT_EQ(xr::TXRConsoleDialogs().AskSaveFileName("Save", "/", "Reports", "zwp"), std::nullopt);
}

TEST(XRDialogs, ScopeRestoresTheFormerDialogs) {
    xr::TXRDialogs* before = &xr::Dialogs();
    {
        const xr::TXRScriptedDialogsScope dialogs;
        EXPECT_EQ(&xr::Dialogs(), &*dialogs);
        xr::ShowInfoBox("x");
        EXPECT_EQ(dialogs->Calls().size(), 1u);
    }
    EXPECT_EQ(&xr::Dialogs(), before);
    // SetDialogs hands back the previous owner. After nullptr is set, Dialogs() returns some other
    // object, and moving the previous owner back restores it.
    auto previous = xr::SetDialogs(nullptr);
    EXPECT_EQ(previous.get(), before);
    EXPECT_NE(&xr::Dialogs(), before);
    xr::SetDialogs(std::move(previous));
    EXPECT_EQ(&xr::Dialogs(), before);
}

} // namespace
