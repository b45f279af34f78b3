// Asks the code-signature check that downloaded programs pass about one file, and answers by the exit code:
// 0 signed by the publisher, 1 refused, 2 the file does not open for its check.
//
//   sigcheck FILE PUBLISHER
#include <windows.h>

#include "platform/win/signature.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 3;
    const UniqueFile file = holdProgramFile(argv[1]);
    if (!file)
        return 2;
    return isSignedByPublisher(file.get(), argv[1], argv[2]) ? 0 : 1;
}
