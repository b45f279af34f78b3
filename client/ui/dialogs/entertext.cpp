#include "client/ui/dialogs/entertext.h"

#include "client/base/text/texttable.h"
#include "client/ui/dom/dom.h"

namespace {

constexpr ktTextId kEnterTexts[] = {"OK"_id, "CANCEL"_id};
constexpr ktTextId kFatalTexts[] = {
    "FATAL_ERROR_DESC"_id, "FATAL_REPORT_DESC"_id, "FATAL_EMAIL_DESC"_id,
    "SEND_REPORT"_id,      "ATTACH_EMAIL"_id,      "EXIT"_id,
};

} // namespace

ktEnterTextDlg::ktEnterTextDlg(ktTextId prompt, const wchar_t* initialText)
    : ktHTMLBasedDlg(kEnterTexts, static_cast<std::int32_t>(std::size(kEnterTexts)), DLG_MODAL | DLG_BRING_TO_FRONT),
      promptId(prompt), text(initialText ? initialText : L"")
{}

void ktEnterTextDlg::onInitDialog()
{
    setElementText(window(), "ENTER_DESC"_id, lookupText(promptId));
    setElementValue(window(), "ENTER"_id, text);
    focusElement(window(), "ENTER"_id);
}

void ktEnterTextDlg::onButtonClick(ktTextId id)
{
    if (id != "OK"_id && id != "CANCEL"_id)
        return;
    text.clear();
    getElementValue(window(), "ENTER"_id, text);
    endDialog(id == "OK"_id ? DLG_RESULT_OK : DLG_RESULT_CANCEL);
}

ktFatalErrorDlg::ktFatalErrorDlg(const wchar_t* reportText, bool offer)
    : ktHTMLBasedDlg(kFatalTexts, static_cast<std::int32_t>(std::size(kFatalTexts)), DLG_MODAL | DLG_BRING_TO_FRONT),
      report(reportText ? reportText : L""), offerEmail(offer)
{}

void ktFatalErrorDlg::onInitDialog()
{
    HWND w = window();
    setElementHtml(w, "FATAL_DESC"_id, lookupText("FATAL_DESC"_id));
    setElementValue(w, "FATAL_REPORT"_id, report);
    setElementVisible(w, "ATTACH_EMAIL_ROW"_id, offerEmail);
    setElementChecked(w, "ATTACH_EMAIL"_id, false);
}

void ktFatalErrorDlg::onButtonClick(ktTextId id)
{
    if (id == "SEND_REPORT"_id) {
        attachEmail = isElementChecked(window(), "ATTACH_EMAIL"_id);
        endDialog(DLG_RESULT_OK);
    } else if (id == "EXIT"_id) {
        endDialog(DLG_RESULT_CANCEL);
    }
}
