// The code-signature check that every downloaded program passes before it is started. Any thread.
#pragma once

#include <string_view>

// True when the system trusts the file's signature and the signer's name is exactly `publisher`.
// Nothing passes an empty name.
bool isSignedByPublisher(const wchar_t* path, std::wstring_view publisher);
