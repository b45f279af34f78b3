#include "client/publishing/upload/run.h"

namespace {

bool running = false;

} // namespace

bool isPublishingRunning()
{
    return running;
}

ktPublishingRun::ktPublishingRun() : m_started(!running)
{
    running = true;
}

ktPublishingRun::~ktPublishingRun()
{
    if (m_started)
        running = false;
}
