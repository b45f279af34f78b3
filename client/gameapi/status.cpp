#include "client/gameapi/status.h"

std::uint32_t apiStatusFromResult(std::uint32_t result)
{
    struct Row {
        std::uint32_t result;
        std::uint32_t status;
    };
    static constexpr Row kRows[] = {
        {0, STATUS_DONE},        {2, STATUS_LOGIN_ERROR}, {3, STATUS_NO_MONEY}, {9, STATUS_NO_ITEM},
        {13, STATUS_DUPLICATED}, {14, STATUS_WRONG},      {16, STATUS_EMPTY},   {17, STATUS_ALREADY},
    };
    for (const Row& row : kRows) {
        if (row.result == result)
            return row.status;
    }
    return STATUS_ERROR;
}
