/*
 * Keeps the shop's recordings as a list of identities searched linearly, and rebuilds or filters
 * that list from the message table's marked records.
 */
#include "model/own_messages.h"

#include <algorithm>

namespace qorlum {

namespace {

bool marked_with_audio(const mes_blk& r) {
    return is_user_message(r) && r.slot >= 0;
}

} // namespace

message_identity identity_of(const mes_blk& r) {
    return {r.id, r.length, r.slot};
}

bool own_messages::names(const mes_blk& r) const {
    return std::find(records.begin(), records.end(), identity_of(r)) != records.end();
}

void own_messages::add(const mes_blk& r) {
    if (!names(r)) {
        records.push_back(identity_of(r));
    }
}

// Call it before the record's id, length or slot changes; afterwards nothing matches and the old
// identity stays listed.
void own_messages::drop(const mes_blk& r) {
    std::erase(records, identity_of(r));
}

own_messages every_marked_message(const message_table& t) {
    own_messages out;
    out.whole = true;
    for (const mes_blk& r : t.entries()) {
        if (marked_with_audio(r)) {
            out.add(r);
        }
    }
    return out;
}

own_messages present_in(const own_messages& own, const message_table& t) {
    own_messages out;
    // Carried over, since filtering cannot make an incomplete list complete; the result follows
    // the table's order, not the old list's.
    out.whole = own.whole;
    for (const mes_blk& r : t.entries()) {
        if (marked_with_audio(r) && own.names(r)) {
            out.add(r);
        }
    }
    return out;
}

} // namespace qorlum
