// The refusal that stands in while the tree has no signature check of its own: nothing downloaded passes.
#include "platform/win/signature.h"

bool isSignedByPublisher(const wchar_t*, std::wstring_view)
{
    return false;
}
