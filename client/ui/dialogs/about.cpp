#include "client/ui/dialogs/about.h"

#include "client/base/text/texttable.h"
#include "client/ui/dom/dom.h"
#include "client/ui/host.h"
#include "client/ui/text/counts.h"

namespace {

constexpr ktTextId kAboutTexts[] = {"ABOUT_PROGRAM_DESC"_id, "TAB_3DPARTY_DESC"_id, "NOTICES_DESC"_id, "OK"_id};

} // namespace

ktAboutDlg::ktAboutDlg()
    : ktHTMLBasedDlg(kAboutTexts, static_cast<std::int32_t>(std::size(kAboutTexts)), DLG_MODAL | DLG_BRING_TO_FRONT)
{}

void ktAboutDlg::onInitDialog()
{
    HWND w = window();
    const ktWString text = formatLocaleTextS("ABOUT_PROGRAM"_id, ktWString(getClientVersionText()));
    setElementAttribute(w, "KESTRA_SITE"_id, "href", lookupText("KESTRA_SITE_URL"_id));
    setElementText(w, "KESTRA_SITE"_id, lookupText("KESTRA_SITE"_id));
    setElementHtml(w, "ABOUT_PROGRAM"_id, text);
}

void ktAboutDlg::onButtonClick(ktTextId)
{
    endDialog(DLG_RESULT_OK);
}
