#pragma once

#include <QtGlobal>

namespace gm {

// An unsigned number of `bytes` bytes (at most 4) at p, least significant
// byte first when `little`.
inline quint32 readUInt(const uchar *p, bool little, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= quint32(p[little ? i : bytes - 1 - i]) << (8 * i);
    return v;
}

} // namespace gm
