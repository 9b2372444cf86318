// `request_memory`: the requests a running player has taken, by the id each client gives its
// writing request, so that one sent again (a client that lost its connection or timed out and
// tried again) is answered with the first result instead of being done twice. It holds the last
// `request_memory_size` ids for `request_memory_keep`; a request still running collects the
// clients that ask for it again, to be answered with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorlum {

inline constexpr std::size_t request_memory_size = 64;
inline constexpr std::chrono::minutes request_memory_keep{10};
inline constexpr std::size_t max_request_id_bytes = 64;

// An id a client may give: 1 to 64 letters, digits, '-' or '_'.
bool valid_request_id(const std::string& id);

class request_memory {
public:
    using clock = std::chrono::steady_clock;
    using client_id = std::uint64_t;

    enum class seen : std::uint8_t {
        fresh,    // never seen (or forgotten): the request is to be done, and is noted now
        answered, // done already: its first answer is given
        running,  // being done: the client is answered when it is
    };

    // What to do with request `id` from `client`; for `answered`, the first answer.
    seen take(const std::string& id, client_id client, clock::time_point now,
              std::string* first_answer);
    // The answer of request `id`, kept for its retries; the clients that asked again while it
    // ran, to be given it too.
    std::vector<client_id> answered(const std::string& id, const std::string& answer,
                                    clock::time_point now);

private:
    struct entry {
        std::string id;
        std::optional<std::string> answer;
        std::vector<client_id> waiting;
        clock::time_point at; // when it was taken, or answered
    };
    void forget_old(clock::time_point now);
    void make_room();            // below request_memory_size, for one more
    std::vector<entry> entries_; // oldest first
};

} // namespace qorlum
