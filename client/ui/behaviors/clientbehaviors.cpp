#include "client/ui/behaviors/behaviors.h"

ktClientBehaviors::ktClientBehaviors(ktUrlOpener* urlOpener)
    : m_hyperlink(new ktHyperlinkBehavior(urlOpener)), m_exeRes(new ktExeResBehavior),
      m_selectChanger(new ktSelectChangerBehavior)
{
    // The window frame lives in a file nothing else names: naming it here keeps it in every program.
    windowFrameBehavior();
}

ktClientBehaviors::~ktClientBehaviors()
{
    delete m_selectChanger;
    delete m_exeRes;
    delete m_hyperlink;
}
