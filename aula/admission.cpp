/*
 * Keeps the counts and rates that decide whether a client may start a quiz. A request's client()
 * is the key for everything else: admit() checks that client's live sessions and spends the rate
 * tokens, but neither looks at full() nor takes a place. hold() takes it, and then either seated()
 * or release() must follow once; after seated() the client still counts until left().
 */
#include "aula/admission.h"

#include <algorithm>

namespace aula {

namespace {

// Kept per client only while it is spending its burst of new sessions.
constexpr std::size_t remembered_clients = 1024;

// The last address of an X-Forwarded-For, the one the trusted proxy itself added; empty if it is not one.
std::string forwarded_client(std::string_view forwarded) {
    const auto comma = forwarded.rfind(',');
    std::string_view last = comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(std::string(last), error);
    // Written back from the parsed address, so that different spellings of one address count as
    // one client.
    return error ? std::string() : address.to_string();
}

}  // namespace

Admission::Admission(const Limits& limits, const std::vector<std::string>& proxies, Clock::time_point now)
    : limits_(limits), new_sessions_(limits.max_sessions, now) {
    for (const std::string& proxy : proxies) proxies_.push_back(boost::asio::ip::make_address(proxy));
}

bool Admission::trusted(const boost::asio::ip::address& peer) const {
    return std::find(proxies_.begin(), proxies_.end(), peer) != proxies_.end();
}

std::string Admission::client(const boost::asio::ip::address& peer, std::string_view forwarded_for) const {
    if (trusted(peer))
        if (std::string client = forwarded_client(forwarded_for); !client.empty()) return client;
    return peer.to_string();
}

bool Admission::admit(const std::string& client, Clock::time_point now) {
    if (const auto live = sessions_from_.find(client);
        live != sessions_from_.end() && live->second >= limits_.sessions_per_address)
        return false;
    // A bucket that has refilled is as good as a new one, so forgetting it changes no later
    // decision.
    if (new_sessions_from_.size() >= remembered_clients)
        std::erase_if(new_sessions_from_, [&](const auto& entry) {
            return entry.second.full(limits_.sessions_per_address, limits_.address_sessions_per_second, now);
        });
    auto& from_client =
        new_sessions_from_.try_emplace(client, limits_.sessions_per_address, now).first->second;
    // The client's own bucket is asked first: a computer over its rate is refused without spending
    // the room's tokens.
    return from_client.take(limits_.sessions_per_address, limits_.address_sessions_per_second, now) &&
           new_sessions_.take(limits_.max_sessions, limits_.sessions_per_second, now);
}

void Admission::hold(const std::string& client) {
    ++holding_;
    ++sessions_from_[client];
}

void Admission::release(const std::string& client) {
    --holding_;
    left(client);
}

void Admission::left(const std::string& client) {
    // Erased at zero, so the map keeps only clients with sessions; an unknown client is ignored.
    if (const auto live = sessions_from_.find(client); live != sessions_from_.end() && --live->second <= 0)
        sessions_from_.erase(live);
}

}  // namespace aula
