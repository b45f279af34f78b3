// Outside text (nicks, channel names, messages, reasons) on its way into HTML. Any thread.
#pragma once

#include "client/base/strings.h"

// &, <, >, " and ' become &amp; &lt; &gt; &quot; and &#39;, in one pass: an ampersand that already begins a
// reference is escaped too. Safe in text and in quoted attribute values.
ktWString escapeHtmlText(const ktWString& text);
