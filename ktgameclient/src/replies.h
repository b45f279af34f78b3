// The decoded form of one reply: the view that the game's callback receives, with the storage it points to.
// A reply lives for one dispatch.
#pragma once

#include "ktgameclient/src/reader.h"

#include <memory>

namespace ktgc {

class ktGcReply {
public:
    // Null when the kind has no payload or the payload could not be decoded completely.
    const void* payload() const { return m_view; }

private:
    friend std::unique_ptr<ktGcReply> ktgcCreateReply(int32_t kind, ktGcReader* reader, TextWidth width);

    Arena m_arena;
    const void* m_view = nullptr;
};

// Decodes the payload of a reply kind; without a reader (a failure report) nothing is decoded.
std::unique_ptr<ktGcReply> ktgcCreateReply(int32_t kind, ktGcReader* reader, TextWidth width);

} // namespace ktgc
