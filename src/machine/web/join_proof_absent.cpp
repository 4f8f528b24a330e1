// The page has no cryptography library (and no hub to prove anything to): nothing is made.
#include "machine/net/join_proof.h"

#include <algorithm>

namespace machine {

JoinKey::~JoinKey() {
    Bytes.fill(0);
}

JoinKey::JoinKey(const JoinKey& other) : Bytes(other.Bytes) {}

JoinKey& JoinKey::operator=(const JoinKey& other) {
    Bytes = other.Bytes;
    return *this;
}

std::string JoinProofUnavailable() {
    return "password proofs are not available in the browser";
}

bool RandomBytes(std::uint8_t*, std::size_t) {
    return false;
}

bool DeriveJoinKey(const std::string&, const JoinSalt&, JoinKey& key, std::string& error) {
    key = JoinKey{};
    error = JoinProofUnavailable();
    return false;
}

JoinProof ProveJoin(const JoinKey&, const JoinNonce&) {
    return JoinProof{};
}

bool SameJoinProof(const JoinProof& a, const JoinProof& b) {
    return std::equal(a.begin(), a.end(), b.begin());
}

} // namespace machine
